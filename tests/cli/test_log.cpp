// `acidcom log` against a simulated meter: the CSV header, the rows and their
// times, the bounds of a run, and Ctrl-C.
#include "log_check.h"
#include "log_file.h"
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// These tests run the acidcom program as a child process, mostly against a simulated meter, and
// judge it by its exit status, its stderr and the log it leaves in a file or on stdout. CheckLog
// splits a CSV log into comments, header, rows and times, which the tests then compare. Tests of a
// run's normal end use RunAcidcom; the Ctrl-C tests start the program, wait until the file or the
// meter shows how far it has come, and only then send the signal. The last group runs against
// files that already exist and counts the lines found afterwards.
const std::string Degrees = "\xC2\xB0"
                            "C";

SimConfig WithReply(const std::string& reply) {
    SimConfig config;
    config.reply = reply;
    return config;
}

// Cell 0 is the time, so the values start at cell 1. The three numbers differ, so a value in the
// wrong column fails the test. A wrong row length ends only this helper, before the cells are
// indexed; the calling test goes on.
void ExpectDistinctValues(const std::vector<std::string>& row) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[1], "4.01");
    EXPECT_EQ(row[2], "-87");
    EXPECT_EQ(row[3], "21");
}

// Waits until the file holds rows complete rows after its header.
bool WaitForRows(const std::string& path, size_t rows, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const std::string text = ReadWholeFile(path);
        size_t lines = 0;
        // rfind with position 0 matches only at the start of the line, so this counts the lines
        // that are no comments: the header and the rows.
        for (const std::string& line : Lines(text))
            lines += line.rfind("#", 0) != 0;
        // The file is read while the program writes it. Text that does not end in a line end may
        // stop inside a row, so it is read again. For 3 rows, 4 lines are needed, as the header is
        // one of them.
        if (!text.empty() && text.back() == '\n' && lines >= rows + 1)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(CliLog, CsvHasItsHeaderThenOneRowPerReading) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const auto start = Clock::now();
    const RunResult run =
        RunAcidcom({"log", "--device", meter.Path(), "--count", "4", "--interval", "0.2", "-o", folder / "run.csv"});
    const auto took = Clock::now() - start;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // The first row comes without a wait, so 4 rows at 200 ms take at least 3 * 200 = 600 ms.
    EXPECT_GE(took, 600ms) << "three intervals lie between four rows";

    const CheckedLog log = CheckLog(ReadWholeFile(folder / "run.csv"), 3);
    // An assertion that ends the test, since the lines below index the comments up to 4.
    ASSERT_EQ(log.comments.size(), 5u);
    EXPECT_EQ(log.comments[0], "# title: pHm\xC3\xA8tre PHM210 en Com2:");
    // The literal is split after \xA9 because a hex escape takes in every hex digit that follows
    // it, and the c of "cembre" is one. Degrees is split before its C for the same reason.
    EXPECT_EQ(log.comments[1],
              "# description: DLL pour pHm\xC3\xA8tre Radiometer PHM210 en com2:, par Lorvanne, le 17 d\xC3\xA9"
              "cembre 2005");
    // Only the beginning is compared: the driver's path depends on where the build lies.
    EXPECT_EQ(log.comments[2].rfind("# device: COM2 " + meter.Path() + " (driver /", 0), 0u) << log.comments[2];
    EXPECT_EQ(log.comments[3].rfind("# started: ", 0), 0u);
    EXPECT_EQ(log.comments[4], "# interval: 200 ms");
    EXPECT_EQ(log.header, "time,pH,mV," + Degrees);
    ASSERT_EQ(log.rows.size(), 4u);
    for (size_t i = 0; i < log.rows.size(); ++i) {
        ExpectDistinctValues(log.rows[i]);
        if (i > 0) {
            EXPECT_GT(log.times[i], log.times[i - 1]) << "times must increase";
            // Neighbouring rows may lie 0.05 to 0.35 s apart, which leaves room for a busy
            // machine; the total time above guards the lower bound of the whole run.
            EXPECT_NEAR(log.times[i] - log.times[i - 1], 0.2, 0.15);
        }
    }
}

TEST(CliLog, TitleAndDescriptionStayOneCommentLineEach) {
    SimulatedMeter meter;
    ScratchFolder folder;
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-n", "1", "-o", folder / "run.csv", "--title",
                                      "Buffer\ncheck", "--description", "pH 7 buffer,\r\nlot 12"});
    ASSERT_EQ(run.status, 0) << run.err;
    const CheckedLog log = CheckLog(ReadWholeFile(folder / "run.csv"), 3);
    ASSERT_GE(log.comments.size(), 2u);
    EXPECT_EQ(log.comments[0], "# title: Buffer check");
    // Each line-end character becomes one space: the single \n in the title gives one, the \r\n
    // here gives two.
    EXPECT_EQ(log.comments[1], "# description: pH 7 buffer,  lot 12");
    EXPECT_EQ(log.rows.size(), 1u);
}

TEST(CliLog, DurationEndsTheRunBeforeTheFirstLateRow) {
    SimulatedMeter meter(DistinctValues());
    // Without -o the log goes to stdout, so run.out is what gets checked. A fifth row would be due
    // at 1.2 s, past the limit of 1 s.
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "--duration", "1s", "--interval", "300ms"});
    ASSERT_EQ(run.status, 0) << run.err;
    const CheckedLog log = CheckLog(run.out, 3);
    EXPECT_EQ(log.rows.size(), 4u) << "rows at 0, 0.3, 0.6 and 0.9 s";
    EXPECT_TRUE(log.endsWithLineEnd);
}

TEST(CliLog, CtrlCEndsTheLogWithEveryRowIntact) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    Running running = StartAcidcom({"log", "-d", meter.Path(), "--interval", "0.05", "-o", path});
    // Three finished rows prove that the run is well under way before the signal, and give the
    // checks below something to look at.
    ASSERT_TRUE(WaitForRows(path, 3, 5000ms)) << ReadWholeFile(path);
    kill(running.pid, SIGINT);
    // Taken after the signal, so the limit of 1 s covers only the time the program needs to stop.
    const auto start = Clock::now();
    const RunResult run = FinishAcidcom(running, 5000);
    EXPECT_LT(Clock::now() - start, 1000ms);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string text = ReadWholeFile(path);
    const CheckedLog log = CheckLog(text, 3);
    EXPECT_TRUE(log.endsWithLineEnd) << text;
    EXPECT_EQ(log.header, "time,pH,mV," + Degrees);
    // More than three are allowed, as rows may be added between the last look at the file and the
    // signal.
    EXPECT_GE(log.rows.size(), 3u);
    for (size_t i = 0; i < log.rows.size(); ++i) {
        ExpectDistinctValues(log.rows[i]);
        if (i > 0) {
            EXPECT_GT(log.times[i], log.times[i - 1]);
        }
    }
}

// Waits until the meter has received count queries.
bool WaitForQueries(const SimulatedMeter& meter, int count) {
    const auto deadline = Clock::now() + 5000ms;
    while (meter.Queries() < count && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // The loop also ends when there are more queries than count, but then the result is false.
    // Callers that pass 1 thus know that no second query had arrived when they go on to interrupt
    // the first reading.
    return meter.Queries() == count;
}

TEST(CliLog, CtrlCDuringAReadingLetsItsRowFinish) {
    SimConfig config;
    config.fault = SimFault::Silent; // each reading waits out the driver's second
    SimulatedMeter meter(config);
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    // Taken before the program starts, so the whole of the silent second lies inside the measured
    // time.
    const auto start = Clock::now();
    Running running = StartAcidcom({"log", "-d", meter.Path(), "-c", "ph", "--interval", "0.1", "-o", path});
    ASSERT_TRUE(WaitForQueries(meter, 1));
    kill(running.pid, SIGINT);
    const RunResult run = FinishAcidcom(running, 10000);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1000ms) << "the reading in progress ran to its end";
    // A second query to the silent meter would wait out another second and bring the total to 2 s
    // or more, well past this limit.
    EXPECT_LT(took, 1500ms) << "and the meter was not asked again";
    EXPECT_EQ(run.status, 1) << "the one row has no value";
    // The diagnosis after a failed reading may not query the meter again once the run is
    // interrupted, so it tells only that the port opens.
    EXPECT_EQ(run.err, "acidcom log: no value for pH: " + meter.Path() +
                           " opens; the meter was not asked again, as the run was interrupted\n");
    EXPECT_EQ(meter.Queries(), 1) << "the driver's query, and no other";

    const CheckedLog log = CheckLog(ReadWholeFile(path), 1);
    EXPECT_TRUE(log.endsWithLineEnd);
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows[0][1], "") << "no value leaves the cell empty";
}

TEST(CliLog, ASecondCtrlCEndsItAtOnce) {
    SimConfig config;
    config.fault = SimFault::Silent;
    SimulatedMeter meter(config);
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    Running running = StartAcidcom({"log", "-d", meter.Path(), "--interval", "0.1", "-o", path});
    ASSERT_TRUE(WaitForQueries(meter, 1));
    kill(running.pid, SIGINT);
    // Signals of one kind do not queue: a second SIGINT sent while the first is still pending
    // would merge with it, and the program would see a single Ctrl-C.
    std::this_thread::sleep_for(50ms);
    const auto second = Clock::now();
    kill(running.pid, SIGINT);
    const RunResult run = FinishAcidcom(running, 10000);
    // About 50 ms of the silent second have passed by now. Ending within 500 ms is possible only
    // if the reading is abandoned, not waited for.
    EXPECT_LT(Clock::now() - second, 500ms);
    // The shell's way of telling that a program ended by a signal: 128 + 2 = 130 for SIGINT.
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
    EXPECT_EQ(meter.Queries(), 1) << "the row in progress was dropped";
    const CheckedLog log = CheckLog(ReadWholeFile(path), 3);
    // The header is in the file although no reading had finished, so it is written ahead of the
    // first row.
    EXPECT_EQ(log.header, "time,pH,mV," + Degrees) << "what was written stays";
    EXPECT_TRUE(log.rows.empty());
}

TEST(CliLog, AReadingLongerThanTheIntervalIsToldOnce) {
    SimConfig config = DistinctValues();
    config.fault = SimFault::Trickle;
    config.trickleMs = 40; // "pH  4.01\r" takes about 0.36 s
    SimulatedMeter meter(config);
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-c", "ph", "-n", "3", "-i", "100ms"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    // All three readings overrun the interval, yet only one line may appear.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("acidcom log: a reading took 0.", 0), 0u) << lines[0];
    // The measured time varies from run to run, so the line is compared up to "0." above and from
    // " s, " onwards here.
    EXPECT_EQ(lines[0].substr(lines[0].find(" s, ")),
              " s, longer than the interval of 100 ms: rows come further apart");
    const CheckedLog log = CheckLog(run.out, 1);
    ASSERT_EQ(log.rows.size(), 3u);
    // Slightly below the 9 bytes * 40 ms = 0.36 s of one reply, and far above the interval of 0.1
    // s.
    EXPECT_GE(log.times[2] - log.times[1], 0.35) << "the rows wait for the readings";
}

TEST(CliLog, JsonWritesOneObjectPerRow) {
    SimulatedMeter meter(DistinctValues());
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-n", "2", "-i", "0.1", "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The output goes through a JSON parser that prints each field as name, tab and value, so the
    // test does not depend on spacing. A string keeps its quotes, as the time does; the values
    // have none and are therefore numbers.
    const RunResult parsed = Inspect({"json"}, run.out);
    ASSERT_EQ(parsed.status, 0) << parsed.err << "\nfrom: " << run.out;
    const std::vector<std::string> lines = Lines(parsed.out);
    ASSERT_EQ(lines.size(), 9u) << parsed.out; // four fields, "--", four fields
    EXPECT_EQ(lines[0].rfind("time\t\"", 0), 0u);
    EXPECT_EQ(lines[1], "pH\t4.01");
    EXPECT_EQ(lines[2], "mV\t-87");
    EXPECT_EQ(lines[3], Degrees + "\t21");
    EXPECT_EQ(lines[4], "--");
    EXPECT_EQ(lines[8], Degrees + "\t21");
}

// Each value after its unit, and "--" in its place when there is none.
TEST(CliLog, TextWritesOneLinePerRowInOneLayout) {
    const struct {
        SimConfig config;
        std::string values;
    } cases[] = {{DistinctValues(), Degrees + " 21  mV -87"}, {WithReply("x\r"), Degrees + " --  mV --"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        SimulatedMeter meter(c.config);
        // The channels are asked for as t,mv, the reverse of their order in the full CSV header,
        // and the expected lines follow the option.
        const RunResult run =
            RunAcidcom({"log", "-d", meter.Path(), "-n", "2", "-i", "0.1", "-f", "text", "-c", "t,mv"});
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 2u) << run.out;
        for (const std::string& line : lines) {
            // The time takes the first 29 characters and two spaces follow, so anything shorter
            // than 32 has no values. Checking this first also keeps substr(29) within the line.
            ASSERT_GT(line.size(), 31u);
            EXPECT_EQ(line.substr(29), "  " + c.values) << line;
        }
    }
}

TEST(CliLog, ARowWithoutValueKeepsItsPlaceAndTheHintComesOnce) {
    SimConfig config;
    config.reply = "7.02E+0000\r"; // pH reads; mV and temperature do not
    SimulatedMeter meter(config);
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-n", "2", "-i", "0.1"});
    // One missing value is enough for status 1, even though the pH was read in both rows.
    EXPECT_EQ(run.status, 1);
    const CheckedLog log = CheckLog(run.out, 3);
    ASSERT_EQ(log.rows.size(), 2u);
    for (const auto& row : log.rows) {
        EXPECT_EQ(row[1], "7.02");
        EXPECT_EQ(row[2], "");
        EXPECT_EQ(row[3], "");
    }
    // Two rows lack two values each, but there is one line for the whole run, and it names both
    // channels.
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("acidcom log: no value for mV, " + Degrees + ": ", 0), 0u) << run.err;
}

TEST(CliLog, AnOutputThatCannotBeCreatedIsNamed) {
    ScratchFolder folder;
    // The folders above the file do not exist and are not created. No device is given either, yet
    // stderr must hold this message alone.
    const RunResult run = RunAcidcom({"log", "-n", "1", "-o", folder / "no/such/folder.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "acidcom log: cannot create " + folder / "no/such/folder.csv" + ": No such file or directory\n");
}

} // namespace

namespace {

// What a log to a file that already holds data does with it.
struct ExistingFile {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* before;               // the file's text before the run; null: the log of an earlier run
    std::vector<std::string> options; // after "log -d DEVICE -n 1 -o FILE"
    int status;
    std::string err; // "FILE" stands for the path
    // This and the next two fields are compared only when status is 0; a refused case returns
    // before them, so its zeros say nothing about the file.
    size_t headers;  // header rows in the file afterwards
    size_t rows;     // rows in the file afterwards
    bool restarted;  // a "# restarted: " line follows the earlier rows
};

class CliLogExisting : public testing::TestWithParam<ExistingFile> {};

std::string WithPath(std::string text, const std::string& path) {
    // The search goes on behind the inserted path, so a path that itself contains FILE is not
    // replaced again and the loop ends.
    for (size_t at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at + path.size()))
        text.replace(at, 4, path);
    return text;
}

TEST_P(CliLogExisting, IsKeptUnlessToldOtherwise) {
    const ExistingFile& c = GetParam();
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    // Null and "" differ: null makes a real log by running the program once, while "" creates an
    // empty file, which must be treated as a new one.
    if (c.before != nullptr)
        std::ofstream(path) << c.before;
    else
        ASSERT_EQ(RunAcidcom({"log", "-d", meter.Path(), "-n", "1", "-o", path}).status, 0);
    // Read back from the file, since the text of a log made by the program is not known
    // beforehand.
    const std::string before = ReadWholeFile(path);
    std::vector<std::string> args{"log", "-d", meter.Path(), "-n", "1", "-o", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunAcidcom(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, WithPath(c.err, path));
    const std::string after = ReadWholeFile(path);
    if (c.status != 0) {
        EXPECT_EQ(after, before) << "a refused file stays as it was";
        return;
    }
    size_t headers = 0, rows = 0, restarts = 0;
    for (const std::string& line : Lines(after)) {
        // The lines are told apart by how they begin: the header with its first column's name, a
        // row with the century of its time. Each comparison adds 0 or 1.
        headers += line.rfind("time,", 0) == 0;
        rows += line.rfind("20", 0) == 0;
        restarts += line.rfind("# restarted: 20", 0) == 0;
    }
    EXPECT_EQ(headers, c.headers) << after;
    EXPECT_EQ(rows, c.rows) << after;
    // The line must begin with "# restarted". After a row that was cut off without a line end,
    // this holds only if the row's line was ended first.
    EXPECT_EQ(restarts, c.restarted ? 1u : 0u) << after;
    if (c.restarted) {
        // The old text must be an exact prefix of the new, so even a cut row is kept as it is
        // rather than removed or completed.
        EXPECT_EQ(after.rfind(before, 0), 0u) << "the earlier log stays in front";
        LogTable table;
        std::string error;
        std::istringstream in(after);
        ASSERT_TRUE(ParseLogTable(in, path, table, error)) << error;
        // One row from before and one from this run. The parser has to accept the "# restarted"
        // comment in the middle of the table.
        EXPECT_EQ(table.times.size(), 2u) << "plot reads both runs";
    }
}

// The header row decides whether rows may be added: the log here has the columns pH, mV and
// temperature, so a file with only time and pH is refused even with --append.
INSTANTIATE_TEST_SUITE_P(
    Files, CliLogExisting,
    testing::Values(
        ExistingFile{"Refused",
                     "keep me\n",
                     {},
                     1,
                     "acidcom log: FILE already holds data: --append adds the rows to it, --force overwrites it\n",
                     0,
                     0,
                     false},
        ExistingFile{"Forced", "overwrite me\n", {"--force"}, 0, "", 1, 1, false},
        ExistingFile{"Appended", nullptr, {"--append"}, 0, "", 1, 2, true},
        ExistingFile{"EmptyIsWrittenAsNew", "", {}, 0, "", 1, 1, false},
        ExistingFile{"AppendedAfterACutRow",
                     "time,pH,mV,\xC2\xB0"
                     "C\n2025-03-14T09:00:00.000Z,7,-1,2",
                     {"--append"},
                     0,
                     "",
                     1,
                     2,
                     true},
        ExistingFile{"OtherColumnsAreNotAppended",
                     "time,pH\n2025-03-14T09:00:00.000Z,7\n",
                     {"--append"},
                     1,
                     "acidcom log: cannot append to FILE: its header row is \"time,pH\", this log's "
                     "\"time,pH,mV,\xC2\xB0"
                     "C\"\n",
                     0,
                     0,
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
