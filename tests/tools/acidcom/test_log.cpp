// SPDX-License-Identifier: MIT
// `acidcom log` against a simulated meter: the CSV header, the rows and their
// times, the bounds of a run, and Ctrl-C.
#include "csv_format.h"
#include "log_check.h"
#include "log_time.h"
#include "run_acidcom.h"
#include "sample.h"
#include "simulated_meter.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs `acidcom log` as a child process against simulated meters and reads back what it leaves
// behind: the log on stdout or in a file, the sidecar beside it, the messages on stderr and the
// exit status. Bounded runs are simply waited for. Tests that interrupt a run or change the meter
// in the middle start it in the background and wait until rows or queries show that it has got far
// enough, because acting sooner would hit a log that is still starting. Logs are taken apart by
// CheckLog, which is told the number of channels. The second half runs one table of cases on files
// that exist before the run.
const std::string Degrees = "\xC2\xB0"
                            "C";

SimConfig WithReply(const std::string& reply) {
    SimConfig config;
    config.reply = reply;
    return config;
}

// The header of a log without -c: the three channels between the time and the note.
const std::string Header = "time,ph,mv,celsius,note";

// Compares the cells as text, so the number of decimals counts too: 4.01 has two, the other
// channels none. A failed ASSERT leaves just this helper and the calling test goes on; the size
// check is there to protect the indexing below it.
void ExpectDistinctValues(const std::vector<std::string>& row) {
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[1], "4.01");
    EXPECT_EQ(row[2], "-87");
    EXPECT_EQ(row[3], "21");
    EXPECT_EQ(row[4], "") << "a good row has no note";
}

// The "key: value" lines of a log's sidecar.
std::map<std::string, std::string> Sidecar(const std::string& logPath) {
    std::map<std::string, std::string> entries;
    for (const std::string& line : Lines(ReadWholeFile(logPath + ".meta"))) {
        // The key ends at the first colon followed by a space, so a value that holds colons
        // itself, such as a title that ends in "Com2:", stays whole.
        const size_t colon = line.find(": ");
        EXPECT_NE(colon, std::string::npos) << line;
        // emplace does not replace an entry that exists but reports false for it, so a key written
        // twice fails here instead of hiding its first value.
        EXPECT_TRUE(entries.emplace(line.substr(0, colon), line.substr(colon + 2)).second) << "once: " << line;
    }
    return entries;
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
    // The first row is due at once and the others at 0.2, 0.4 and 0.6 s, so a correct run cannot
    // take less than 600 ms. Starting the program just adds to that.
    EXPECT_GE(took, 600ms) << "three intervals lie between four rows";

    const CheckedLog log = CheckLog(ReadWholeFile(folder / "run.csv"), 3);
    EXPECT_TRUE(log.comments.empty()) << "the metadata is beside the log";
    EXPECT_EQ(log.header, Header);
    ASSERT_EQ(log.rows.size(), 4u);
    for (size_t i = 0; i < log.rows.size(); ++i) {
        ExpectDistinctValues(log.rows[i]);
        if (i > 0) {
            EXPECT_GT(log.times[i], log.times[i - 1]) << "times must increase";
            // The tolerance is wide because a busy machine may delay a single row; the check above
            // still insists that time moves forward.
            EXPECT_NEAR(log.times[i] - log.times[i - 1], 0.2, 0.15);
        }
    }
}

// The sidecar names the device so that it can be found from anywhere: a
// device given by a relative path is made absolute.
TEST(CliLog, TheSidecarTellsWhatWasLoggedAndWithWhat) {
    SimulatedMeter meter;
    ScratchFolder folder;
    const std::string relative = std::filesystem::relative(meter.Path()).string();
    // Makes sure that the case tests what it is meant to: with an absolute path here, the
    // comparison of the device below would pass without any conversion.
    ASSERT_NE(relative[0], '/');
    const RunResult run = RunAcidcom({"log", "-d", relative, "-n", "1", "-i", "1500ms", "-o", folder / "run.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> entries = Sidecar(folder / "run.csv");
    EXPECT_EQ(entries["title"], "pHm\xC3\xA8tre PHM210 en Com2:");
    // A key that is missing gives an empty text here, as operator[] adds it to the map, and so
    // fails as a plain difference.
    EXPECT_EQ(entries["description"],
              "DLL pour pHm\xC3\xA8tre Radiometer PHM210 en com2:, par Lorvanne, le 17 d\xC3\xA9"
              "cembre 2005");
    EXPECT_EQ(entries["port"], "COM2");
    EXPECT_EQ(entries["device"], meter.Path());
    EXPECT_EQ(entries["library"], std::filesystem::absolute(ACIDCOM2_PATH).lexically_normal().string());
    EXPECT_EQ(entries["interval"], "1500 ms");
    const CheckedLog log = CheckLog(ReadWholeFile(folder / "run.csv"), 3);
    ASSERT_EQ(log.rows.size(), 1u);
    double started = 0;
    EXPECT_TRUE(ReadLogTime(entries["started"], started)) << entries["started"];
    // Compares two clock readings of acidcom's own, the start in the sidecar and the time of the
    // first row, so the start of the process does not count towards the half second.
    EXPECT_NEAR(started, log.times[0], 0.5) << "started with the first row";
    // The lookups above have put seven keys into the map if they were not there already, so a
    // count of 7 means that the sidecar has no entry beyond those.
    EXPECT_EQ(entries.size(), 7u);
}

// Title and description stay one line each, in the sidecar or, with
// --comments, in comment lines before the header row.
TEST(CliLog, TheMetadataGoesBesideTheLogOrIntoItsComments) {
    // Each line break character becomes a space of its own: "Buffer\ncheck" gives one space, while
    // the "\r\n" in the description gives two, which is why "buffer," is followed by a double
    // space.
    const struct {
        std::vector<std::string> options;
        std::string title;       // as the log or the sidecar gives it
        std::string description; // likewise
        bool sidecar;
    } cases[] = {
        {{}, "title: Buffer check", "description: pH 7 buffer,  lot 12", true},
        {{"--comments"}, "# title: Buffer check", "# description: pH 7 buffer,  lot 12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        SimulatedMeter meter;
        ScratchFolder folder;
        std::vector<std::string> args{"log",
                                      "-d",
                                      meter.Path(),
                                      "-n",
                                      "1",
                                      "-o",
                                      folder / "run.csv",
                                      "--title",
                                      "Buffer\ncheck",
                                      "--description",
                                      "pH 7 buffer,\r\nlot 12"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = RunAcidcom(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const CheckedLog log = CheckLog(ReadWholeFile(folder / "run.csv"), 3);
        EXPECT_EQ(std::filesystem::exists(folder / "run.csv.meta"), c.sidecar);
        // From here on both cases share their checks: the metadata lines come either from the
        // sidecar or from the comments, which CheckLog gives without the header and the rows.
        const std::vector<std::string> metadata =
            c.sidecar ? Lines(ReadWholeFile(folder / "run.csv.meta")) : log.comments;
        // The metadata goes to one place: with a sidecar there are no comments, and with comments
        // no sidecar.
        EXPECT_EQ(log.comments.empty(), c.sidecar);
        ASSERT_GE(metadata.size(), 2u);
        EXPECT_EQ(metadata[0], c.title);
        EXPECT_EQ(metadata[1], c.description);
        EXPECT_EQ(log.header, Header);
        EXPECT_EQ(log.rows.size(), 1u);
    }
}

TEST(CliLog, DurationEndsTheRunBeforeTheFirstLateRow) {
    SimulatedMeter meter(DistinctValues());
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "--duration", "1s", "--interval", "300ms"});
    ASSERT_EQ(run.status, 0) << run.err;
    const CheckedLog log = CheckLog(run.out, 3);
    // The row after 0.9 s would be due at 1.2 s, past the duration of 1 s, so the run ends without
    // it.
    EXPECT_EQ(log.rows.size(), 4u) << "rows at 0, 0.3, 0.6 and 0.9 s";
    EXPECT_TRUE(log.endsWithLineEnd);
}

TEST(CliLog, CtrlCEndsTheLogWithEveryRowIntact) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    Running running = StartAcidcom({"log", "-d", meter.Path(), "--interval", "0.05", "-o", path});
    // The run has no bound of its own and goes on until the signal. Waiting for three rows makes
    // sure that the interrupt meets a log in progress and not the start of the program.
    ASSERT_TRUE(WaitForRows(path, 3, 5000ms)) << ReadWholeFile(path);
    kill(running.pid, SIGINT);
    const auto start = Clock::now();
    const RunResult run = FinishAcidcom(running, 5000);
    EXPECT_LT(Clock::now() - start, 1000ms);
    EXPECT_EQ(run.status, 0) << run.err;

    const std::string text = ReadWholeFile(path);
    const CheckedLog log = CheckLog(text, 3);
    // How many rows fit in before the signal differs from run to run, so the expected number is
    // taken from the file: the message has to agree with what was really written.
    EXPECT_EQ(run.err, "acidcom log: stopped: " + std::to_string(log.rows.size()) + " rows written to " + path +
                           ", none without a value\n");
    EXPECT_TRUE(log.endsWithLineEnd) << text;
    EXPECT_EQ(log.header, Header);
    EXPECT_GE(log.rows.size(), 3u);
    for (size_t i = 0; i < log.rows.size(); ++i) {
        ExpectDistinctValues(log.rows[i]);
        if (i > 0) {
            EXPECT_GT(log.times[i], log.times[i - 1]);
        }
    }
}

// A terminal for stderr: what acidcom wrote there, as the terminal got it.
struct StderrTerminal {
    StderrTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        // On Linux the other side of a pseudo-terminal cannot be opened until it is unlocked, so
        // both calls have to come before the open below.
        EXPECT_EQ(unlockpt(master), 0);
        // ptsname returns a pointer to a buffer that a later call may overwrite, so the name is
        // copied into the string at once.
        path = ptsname(master);
        // Held open here too, so that what acidcom wrote stays to be read after it ends.
        slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(slave, 0);
        // As the slave stays open here, a read from an empty master would wait for more instead of
        // reporting an end. In non-blocking mode it fails, and that ends the loop in Shown.
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~StderrTerminal() {
        close(slave);
        close(master);
    }
    // Takes the text out of the terminal: a second call would give just what was written since. It
    // is meant to be called after acidcom has ended, when nothing more can arrive.
    std::string Shown() const {
        std::string text;
        char buffer[4096];
        for (ssize_t count; (count = read(master, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(count));
        return text;
    }
    int master = -1, slave = -1;
    std::string path;
};

// On a terminal the progress line counts down the duration (1h30m, in two
// units); Ctrl-C ends it and says, on a line of its own, what was written where.
TEST(CliLog, TheProgressLineTellsTheTimeLeftAndCtrlCWhatWasWritten) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    StderrTerminal terminal;
    RunSettings settings;
    settings.stderrPath = terminal.path;
    Running running =
        StartAcidcom({"log", "-d", meter.Path(), "-i", "0.1", "--duration", "1h30m", "-o", path}, settings);
    ASSERT_TRUE(WaitForRows(path, 3, 5000ms));
    kill(running.pid, SIGINT);
    const RunResult run = FinishAcidcom(running, 5000);
    EXPECT_EQ(run.status, 0);
    const size_t rows = CheckLog(ReadWholeFile(path), 3).rows.size();
    const std::string shown = terminal.Shown();
    // The progress line is redrawn by going back to its start and clearing it, and these four
    // bytes do that. The last such sequence begins the final state of the line, and last + 4 is
    // the first character after it.
    const size_t last = shown.rfind("\r\x1b[K");
    ASSERT_NE(last, std::string::npos) << shown;
    const std::string line = shown.substr(last + 4);
    // acidcom ends its lines with "\n"; the terminal turns that into "\r\n" on output, and so the
    // expected texts have it too.
    const std::string values = "  pH 4.01  mV -87  " + Degrees + " 21\r\n";
    // The time since the start follows the number of rows. Its last digit is left open, so a run
    // of up to 9 s matches.
    const std::string count = std::to_string(rows) + " rows  0:00:0";
    ASSERT_EQ(line.substr(0, count.size()), count) << line;
    const size_t left = line.find(", ");
    ASSERT_NE(left, std::string::npos) << line;
    // The countdown starts at 1:30:00, and after the first second it reads 1:29:59, 1:29:58 and so
    // on. The second pattern leaves the last digit open and so allows for up to ten seconds gone.
    // The lengths 16 and 8 are those of the two texts.
    EXPECT_TRUE(line.compare(left, 16, ", 1:30:00 left  ") == 0 || line.compare(left, 8, ", 1:29:5") == 0) << line;
    const size_t end = line.find("\r\n");
    ASSERT_NE(end, std::string::npos) << line;
    // Without this check the subtraction below could go under zero, which wraps round to a huge
    // position for an unsigned size.
    ASSERT_GE(end + 2, values.size()) << line;
    EXPECT_EQ(line.substr(end + 2 - values.size(), values.size()), values) << line;
    // What follows the first line end has to be the closing message and nothing else, which also
    // shows that the message did not land on the progress line.
    EXPECT_EQ(line.substr(end + 2), "acidcom log: stopped: " + std::to_string(rows) + " rows written to " + path +
                                        ", none without a value\r\n");
}

// Waits until the meter has received count queries.
bool WaitForQueries(const SimulatedMeter& meter, int count) {
    const auto deadline = Clock::now() + 5000ms;
    while (meter.Queries() < count && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // False both when the time ran out and when the meter has been asked more often than that
    // already: a caller that waits for 1 knows that the first reading is still the current one.
    return meter.Queries() == count;
}

TEST(CliLog, CtrlCDuringAReadingLetsItsRowFinish) {
    SimConfig config;
    config.fault = SimFault::Silent; // each reading waits out the driver's second
    SimulatedMeter meter(config);
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    const auto start = Clock::now();
    Running running = StartAcidcom({"log", "-d", meter.Path(), "-c", "ph", "--interval", "0.1", "-o", path});
    // The query has arrived and stays unanswered, so the driver is now waiting for the reply, and
    // the signal lands in the middle of the reading.
    ASSERT_TRUE(WaitForQueries(meter, 1));
    kill(running.pid, SIGINT);
    const RunResult run = FinishAcidcom(running, 10000);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1000ms) << "the reading in progress ran to its end";
    // A further query to the silent meter would cost another second and bring the total to 2 s or
    // more, so the limit of 1.5 s tells the two apart. The count of queries below confirms it.
    EXPECT_LT(took, 1500ms) << "and the meter was not asked again";
    // Ctrl-C by itself gives status 0, as in the test with good rows; here the missing value
    // decides.
    EXPECT_EQ(run.status, 1) << "the one row has no value";
    EXPECT_EQ(run.err, "acidcom log: no value for pH: " + meter.Path() +
                           " opens; the meter was not asked again, as the run was interrupted\n"
                           "acidcom log: stopped: 1 row written to " +
                           path + ", 1 without a value\n");
    EXPECT_EQ(meter.Queries(), 1) << "the driver's query, and no other";

    const CheckedLog log = CheckLog(ReadWholeFile(path), 1);
    EXPECT_TRUE(log.endsWithLineEnd);
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows[0][1], "") << "no value leaves the cell empty";
    // The row is still written, with its time, so that the log shows that a reading was tried.
    EXPECT_EQ(log.rows[0][2], "nodata");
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
    // would merge with it. The pause lets the first be handled, and it is short enough to stay
    // within the one-second reading.
    std::this_thread::sleep_for(50ms);
    const auto second = Clock::now();
    kill(running.pid, SIGINT);
    const RunResult run = FinishAcidcom(running, 10000);
    // Well under the second that the reading would need, so the program cannot have waited for it.
    EXPECT_LT(Clock::now() - second, 500ms);
    // 130, the status by which shells report a program ended by Ctrl-C. It sets this end apart
    // from the orderly one after a single Ctrl-C.
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
    EXPECT_EQ(meter.Queries(), 1) << "the row in progress was dropped";
    const CheckedLog log = CheckLog(ReadWholeFile(path), 3);
    EXPECT_EQ(log.header, Header) << "what was written stays";
    // The header was in the file before the first reading ended, but the row of that reading was
    // not: a row goes in whole or not at all.
    EXPECT_TRUE(log.rows.empty());
}

TEST(CliLog, AReadingLongerThanTheIntervalIsToldOnce) {
    SimConfig config = DistinctValues();
    config.fault = SimFault::Trickle;
    config.trickleMs = 40; // "pH  4.01\r" takes about 0.36 s
    SimulatedMeter meter(config);
    // Each of the three readings overruns the interval of 100 ms by far, so a message per reading
    // would give three lines where one is expected.
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-c", "ph", "-n", "3", "-i", "100ms"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // The measured length varies a little, so just its start is fixed: "0." for something under a
    // second. The text from " s, " on is compared in full.
    EXPECT_EQ(lines[0].rfind("acidcom log: a reading took 0.", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].find(" s, ")),
              " s, longer than the interval of 100 ms: rows come further apart");
    const CheckedLog log = CheckLog(run.out, 1);
    ASSERT_EQ(log.rows.size(), 3u);
    // Rows that kept to the interval would be 0.1 s apart. The bound lies just below the 0.36 s
    // that nine bytes take at 40 ms each.
    EXPECT_GE(log.times[2] - log.times[1], 0.35) << "the rows wait for the readings";
}

TEST(CliLog, JsonWritesOneObjectPerRow) {
    SimulatedMeter meter(DistinctValues());
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-n", "2", "-i", "0.1", "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const RunResult parsed = Inspect({"json"}, run.out);
    ASSERT_EQ(parsed.status, 0) << parsed.err << "\nfrom: " << run.out;
    const std::vector<std::string> lines = Lines(parsed.out);
    ASSERT_EQ(lines.size(), 11u) << parsed.out; // five fields, "--", five fields
    // The inspector prints a key, a tab and the value as it stands in the JSON: the time and the
    // note are strings and keep their quotes, the readings are bare numbers. "20" is the start of
    // the year.
    EXPECT_EQ(lines[0].rfind("time\t\"20", 0), 0u);
    EXPECT_EQ(lines[1], "ph\t4.01");
    EXPECT_EQ(lines[2], "mv\t-87");
    EXPECT_EQ(lines[3], "celsius\t21");
    EXPECT_EQ(lines[4], "note\t\"\"");
    EXPECT_EQ(lines[5], "--");
    // The second object starts after the "--" at index 5, so its fields have the indexes 6 to 10
    // and the temperature is at 9.
    EXPECT_EQ(lines[9], "celsius\t21");
}

// Each value after its unit, and "--" in its place when there is none.
TEST(CliLog, TextWritesOneLinePerRowInOneLayout) {
    // The columns follow the order given with -c, here the temperature before mV, and not the
    // usual one. The second meter sends a reply that neither channel can read, so both show "--"
    // and the row is noted as nodata.
    const struct {
        SimConfig config;
        std::string values;
    } cases[] = {{DistinctValues(), Degrees + " 21  mV -87"}, {WithReply("x\r"), Degrees + " --  mV --  nodata"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        SimulatedMeter meter(c.config);
        const RunResult run =
            RunAcidcom({"log", "-d", meter.Path(), "-n", "2", "-i", "0.1", "-f", "text", "-c", "t,mv"});
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 2u) << run.out;
        for (const std::string& line : lines) {
            // Keeps the substr below in range. The time, as in 2025-03-14T09:00:00.000, takes the
            // first 23 characters, and two spaces come before the values.
            ASSERT_GT(line.size(), 25u);
            EXPECT_EQ(line.substr(23), "  " + c.values) << line;
        }
    }
}

TEST(CliLog, ARowWithoutValueKeepsItsPlaceAndTheHintComesOnce) {
    SimConfig config;
    config.reply = "7.02E+0000\r"; // pH reads; mV and temperature do not
    SimulatedMeter meter(config);
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-n", "2", "-i", "0.1"});
    EXPECT_EQ(run.status, 1);
    const CheckedLog log = CheckLog(run.out, 3);
    ASSERT_EQ(log.rows.size(), 2u);
    for (const auto& row : log.rows) {
        EXPECT_EQ(row[1], "7.02");
        EXPECT_EQ(row[2], "");
        EXPECT_EQ(row[3], "");
        // The note stays empty because one channel gave a value. "nodata" marks a row in which no
        // channel did, as in the test with the silent meter.
        EXPECT_EQ(row[4], "");
    }
    // Both rows lack the same two values, but one line names the two channels together and is not
    // repeated for the second row.
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("acidcom log: no value for mV, " + Degrees + ": ", 0), 0u) << run.err;
}

// An outage is told when it starts and, with its length, when it ends.
TEST(CliLog, TheMeterComingBackIsToldOnceWithTheTimeItWasAway) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    // Thirty rows at 0.1 s take about 3 s, which leaves time for good rows both before and after
    // the outage of about 0.6 s.
    Running running = StartAcidcom({"log", "-d", meter.Path(), "-c", "ph", "-i", "0.1", "-n", "30", "-o", path});
    // Good rows have to come first: the search below uses index 0 to mean "none found yet", so the
    // outage must not begin with row 0.
    ASSERT_TRUE(WaitForRows(path, 3, 5000ms));
    meter.SetReply("x\r");
    std::this_thread::sleep_for(600ms);
    meter.SetReply("");
    const RunResult run = FinishAcidcom(running, 10000);
    EXPECT_EQ(run.status, 1) << "some rows had no value";
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0].rfind("acidcom log: no value for pH: ", 0), 0u) << lines[0];
    const std::string back = "acidcom log: every channel gives a value again, after ";
    ASSERT_EQ(lines[1].rfind(back, 0), 0u) << lines[1];
    // stod stops at the space before the "s", so the length can be read straight from the rest of
    // the message.
    const double away = std::stod(lines[1].substr(back.size()));
    EXPECT_EQ(lines[1].substr(lines[1].find(" s without")), " s without");
    const CheckedLog log = CheckLog(ReadWholeFile(path), 1);
    size_t first = 0, last = 0;
    for (size_t i = 0; i < log.rows.size(); ++i) {
        if (log.rows[i][1].empty()) {
            // first keeps the index of the first row without a value, while last moves on with
            // each one. A single stray row would also be caught, as both would then be the same.
            first = first == 0 ? i : first;
            last = i;
        }
    }
    ASSERT_GT(first, 0u) << "the outage is in the log";
    // Also protects the index last + 1 used below: the log must not end while the meter is still
    // away.
    ASSERT_LT(last + 1, log.rows.size()) << "and so is its end";
    // If rows 4 to 9 are empty, the message has to give the time from row 4 to row 10, as the log
    // shows it. The tolerance of 0.15 s is about one and a half intervals.
    EXPECT_NEAR(away, log.times[last + 1] - log.times[first], 0.15) << "from its first row to the first good one";
}

// Two meters in one run: a column per port and channel, each row timed once.
TEST(CliLog, TwoMetersGoIntoOneRowNamedByPort) {
    SimulatedMeter com1(DistinctValues());
    SimConfig other;
    other.ph = 9.5;
    other.mv = 33;
    SimulatedMeter com2(other);
    ScratchFolder folder;
    // The devices go with the ports in the order given: the first -d is for COM2, the second for
    // COM1. The reversed ports and channels make sure that the columns keep the order of the
    // command line and are not sorted.
    const RunResult run = RunAcidcom({"log", "--port", "2,1", "-d", com2.Path(), "-d", com1.Path(), "-c", "mv,ph", "-n",
                                      "2", "-i", "0.1", "-o", folder / "two.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const CheckedLog log = CheckLog(ReadWholeFile(folder / "two.csv"), 4);
    EXPECT_EQ(log.header, "time,com2_mv,com2_ph,com1_mv,com1_ph,note");
    ASSERT_EQ(log.rows.size(), 2u);
    for (const auto& row : log.rows)
        EXPECT_EQ(row, (std::vector<std::string>{row[0], "33", "9.50", "-87", "4.01", ""})) << "as each meter sent it";
    std::map<std::string, std::string> entries = Sidecar(folder / "two.csv");
    // With two meters the keys carry the port as a prefix, and each port has a device and a
    // library of its own; the values must not be crossed.
    EXPECT_EQ(entries["com1_device"], com1.Path());
    EXPECT_EQ(entries["com2_device"], com2.Path());
    EXPECT_EQ(entries["com1_library"], std::filesystem::absolute(ACIDCOM1_PATH).lexically_normal().string());
    EXPECT_EQ(entries["com2_library"], std::filesystem::absolute(ACIDCOM2_PATH).lexically_normal().string());
}

TEST(CliLog, AnOutputThatCannotBeCreatedIsNamed) {
    ScratchFolder folder;
    // No device is given: the output has to be the thing reported as wrong, whatever the default
    // port leads to on this machine. The one line expected on stderr shows that no reading was
    // complained about.
    const RunResult run = RunAcidcom({"log", "-n", "1", "-o", folder / "no/such/folder.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "acidcom log: cannot create " + folder / "no/such/folder.csv" + ": No such file or directory\n");
}

} // namespace

namespace {

// What a log to a file that already holds data does with it.
struct ExistingFile {
    const char* name;
    const char* file;                 // its name in the test's folder
    const char* before;               // the file's text before the run; null: the log of an earlier run
    std::vector<std::string> options; // after "log -d DEVICE -n 1 -o FILE"
    // Anything but 0 means that the file was refused. The test then checks that its text is
    // unchanged and stops, so rows and restarted count just for the cases with status 0.
    int status;
    std::string err; // "FILE" stands for the path
    size_t rows;     // rows in the file afterwards
    bool restarted;  // the first row of this run is noted so, and the sidecar says when
};

void PrintTo(const ExistingFile& c, std::ostream* out) { *out << c.name; }

class CliLogExisting : public testing::TestWithParam<ExistingFile> {};

std::string WithPath(std::string text, const std::string& path) {
    // The search goes on behind the inserted path, so a path that contains "FILE" itself is not
    // replaced again, which would go on without end.
    for (size_t at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at + path.size()))
        text.replace(at, 4, path);
    return text;
}

TEST_P(CliLogExisting, IsKeptUnlessToldOtherwise) {
    const ExistingFile& c = GetParam();
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const std::string path = folder / c.file;
    // With a null text, acidcom writes the earlier log itself, so the append meets a header, a
    // format and a sidecar as the program really makes them. An empty text is something else: the
    // file exists but holds nothing.
    if (c.before != nullptr)
        std::ofstream(path) << c.before;
    else
        ASSERT_EQ(RunAcidcom({"log", "-d", meter.Path(), "-n", "1", "-o", path}).status, 0);
    // Read back from the file, as the text of an earlier run is not known beforehand.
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
    size_t rows = 0, restarts = 0;
    for (const std::string& line : Lines(after)) {
        // Counts the data rows of either format: a CSV row starts with the year, a JSON line with
        // its time key. The header does not match. Each comparison adds 0 or 1.
        rows += line.rfind("20", 0) == 0 || line.rfind("{\"time\": \"20", 0) == 0;
        restarts += line.find("restarted") != std::string::npos;
    }
    EXPECT_EQ(rows, c.rows) << after;
    EXPECT_EQ(restarts, c.restarted ? 1u : 0u) << after;
    EXPECT_EQ(Lines(after)[0].rfind("20", 0) != 0, true) << "a header or an object first";
    const std::string sidecar = ReadWholeFile(path + ".meta");
    // The leading line end in the pattern asks for the key at the start of a line, after other
    // entries: the restart is added to the earlier metadata and does not replace it.
    EXPECT_EQ(sidecar.find("\nrestarted: 20") != std::string::npos, c.restarted) << sidecar;
    if (c.restarted) {
        EXPECT_EQ(after.rfind(before, 0), 0u) << "the earlier log stays in front";
        // The entry for the restart also records the settings of the new run. No -i is given, so
        // the interval is the default of 1 s.
        EXPECT_NE(sidecar.find(", interval: 1 s\n"), std::string::npos) << sidecar;
        // The run adds one row (-n 1), so its first row is also the last line of the file. The two
        // patterns are the note as CSV writes it and as JSON does.
        EXPECT_EQ(Lines(after).back().rfind(",restarted") != std::string::npos ||
                      Lines(after).back().find("\"note\": \"restarted\"") != std::string::npos,
                  true)
            << "the first row of the run is noted: " << after;
    }
}

// A well-formed CSV log with this log's own columns, so that a refusal of it can come just from
// its format.
const char* const OneRow = "time,ph,mv,celsius,note\n2025-03-14T09:00:00.000,7,-1,2,\n";

INSTANTIATE_TEST_SUITE_P(
    Files, CliLogExisting,
    testing::Values(
        ExistingFile{"Refused",
                     "run.csv",
                     "keep me\n",
                     {},
                     1,
                     "acidcom log: FILE already holds data: --append adds the rows to it, --force overwrites it\n",
                     0,
                     false},
        ExistingFile{"Forced", "run.csv", "overwrite me\n", {"--force"}, 0, "", 1, false},
        ExistingFile{"Appended", "run.csv", nullptr, {"--append"}, 0, "", 2, true},
        ExistingFile{"AppendedAsJsonLines", "run.jsonl", nullptr, {"--append"}, 0, "", 2, true},
        ExistingFile{"EmptyIsWrittenAsNew", "run.csv", "", {}, 0, "", 1, false},
        ExistingFile{"ACutRowIsNotAppendedTo",
                     "run.csv",
                     "time,ph,mv,celsius,note\n2025-03-14T09:00:00.000,7,-1,2,\n2025-03-14T09:00:01.000,7.02",
                     {"--append"},
                     1,
                     "acidcom log: cannot append to FILE: its last line, line 3, is cut short: "
                     "\"2025-03-14T09:00:01.000,7.02\"; remove that line first\n",
                     0,
                     false},
        ExistingFile{"OtherColumnsAreNotAppended",
                     "run.csv",
                     "time,ph,note\n2025-03-14T09:00:00.000,7,\n",
                     {"--append"},
                     1,
                     "acidcom log: cannot append to FILE: its header row \"time,ph,note\", this log's "
                     "\"time,ph,mv,celsius,note\"\n",
                     0,
                     false},
        ExistingFile{"AnOldLogIsNotAppended",
                     "run.csv",
                     "# title: old\ntime,pH,mV,\xC2\xB0"
                     "C\n2025-03-14T09:00:00.000+01:00,7,-1,2\n",
                     {"--append"},
                     1,
                     "acidcom log: cannot append to FILE: its header row \"time,pH,mV,\xC2\xB0"
                     "C\", this log's \"time,ph,mv,celsius,note\"\n",
                     0,
                     false},
        ExistingFile{"JsonIsNotAppendedToCsv",
                     "run.csv",
                     OneRow,
                     {"--append", "-f", "json"},
                     1,
                     "acidcom log: cannot append to FILE: it holds a CSV log, this log writes JSON lines (-f, or the "
                     "file's extension)\n",
                     0,
                     false},
        ExistingFile{"CsvIsNotAppendedToJsonLines",
                     "run.jsonl",
                     "{\"time\": \"2025-03-14T09:00:00.000\", \"ph\": 7, \"note\": \"\"}\n",
                     {"--append", "-f", "csv"},
                     1,
                     "acidcom log: cannot append to FILE: it holds JSON lines, this log writes a CSV log (-f, or "
                     "the file's extension)\n",
                     0,
                     false},
        ExistingFile{"TheExtensionChoosesTheFormat",
                     "run.jsonl",
                     OneRow,
                     {"--append"},
                     1,
                     "acidcom log: cannot append to FILE: it holds a CSV log, this log writes JSON lines (-f, or the "
                     "file's extension)\n",
                     0,
                     false},
        ExistingFile{"OtherKeysAreNotAppended",
                     "run.json",
                     "{\"time\": \"2025-03-14T09:00:00.000\", \"ph\": 7, \"note\": \"\"}\n",
                     {"--append"},
                     1,
                     "acidcom log: cannot append to FILE: its keys \"time, ph, note\", this log's \"time, ph, mv, "
                     "celsius, note\"\n",
                     0,
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
