// SPDX-License-Identifier: MIT
// `acidcom info`, `ports`, `simulate` and `demo`, run as a user would.
#include "expected_texts.h"
#include "log_check.h"
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Runs the acidcom program as a child process and checks its exit status, its exact text on stdout
// and stderr, and the traffic that a simulated meter saw. One-shot commands go through RunAcidcom,
// which gives back the finished result. A simulator has to keep running while other commands use
// it, so those tests start it with StartAcidcom, read its device path from its stdout as the sign
// that it is ready, and collect it with FinishAcidcom. The device map is steered by environment
// variables and by links in a scratch folder, so no real port is needed. The last part points an
// output stream at a full device and checks the status that results.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CliInfo, ShowsTextsDirectoryAndDeviceMap) {
    SimulatedMeter meter;
    // ACIDCOM_COM1 and ACIDCOM_COM3 are given empty so that values from the tester's own
    // environment cannot leak in. COM3 is then expected at its default and COM4 at the device
    // named here, while COM2 gets its device from the option.
    const RunResult run =
        RunAcidcom({"info", "--device", meter.Path()},
                   WithEnvironment({{"ACIDCOM_COM1", ""}, {"ACIDCOM_COM3", ""}, {"ACIDCOM_COM4", "/dev/ttyUSB3"}}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    EXPECT_TRUE(Contains(out, "\nTitle        pHm\xC3\xA8tre PHM210 en Com2:\n")) << out;
    // The literals are split after the escapes because a hex escape takes every hex digit that
    // follows it: "\xA9cembre" would be read as one escape that runs into the "ce" of the word.
    EXPECT_TRUE(Contains(out, "\nDescription  DLL pour pHm\xC3\xA8tre Radiometer PHM210 en com2:, par Lorvanne, le 17 "
                              "d\xC3\xA9"
                              "cembre 2005\n"));
    EXPECT_TRUE(Contains(out, "\nPort         COM2\n"));
    EXPECT_TRUE(Contains(out, "0 pH (EA: pH*100), 1 mV (EA: mV), 2 \xC2\xB0"
                              "C (EA: \xC2\xB0"
                              "C*10)"));
    EXPECT_TRUE(Contains(out, "Function directory, 14 entries:\n"));
    // Each signature leads to the export of that name: the entries are the library's own functions.
    for (int i = 0; i < EXPECTED_DIRECTORY_SIZE; ++i) {
        // The listing counts from 1 and the table from 0, hence i + 1. The format repeats the
        // column widths of the output, so a change in the padding of the signature fails here just
        // as a wrong export name does.
        char line[128];
        std::snprintf(line, sizeof line, "  %2d  %-36s %s\n", i + 1, ExpectedDirectory[i].signature,
                      ExpectedDirectory[i].exportName);
        EXPECT_TRUE(Contains(out, line)) << "missing: " << line;
    }
    EXPECT_TRUE(Contains(out, "    COM1  /dev/ttyS0"));
    EXPECT_TRUE(Contains(out, "  * COM2  " + meter.Path()));
    EXPECT_TRUE(Contains(out, "  * COM2  " + meter.Path())) << out;
    EXPECT_TRUE(Contains(out, " from --device\n")) << "--device, not the variable it sets, is named";
    // COM3 had an empty variable, which counts as not set: the row names the default as its
    // source, not ACIDCOM_COM3.
    EXPECT_TRUE(Contains(out, "    COM3  /dev/ttyS2               default\n"));
    EXPECT_TRUE(Contains(out, "    COM4  /dev/ttyUSB3             from ACIDCOM_COM4\n"));
    // The simulator counts the queries it receives, so a count of 0 shows that no channel was
    // read, even though the command was given a live meter.
    EXPECT_EQ(meter.Queries(), 0) << "info makes no reading";
}

// Two adapters of one kind on a sysfs tree of the form the kernel gives:
// only their serial numbers tell them apart; a UART has no USB device.
TEST(CliPorts, VerboseTellsIdenticalAdaptersApartBySerialNumber) {
    // The links carry the names that the sysfs tree is searched for, while opening them reaches a
    // pseudo-terminal. ttyUSB0 and ttyS0 lead to the same meter, yet just the first may show an
    // adapter: the lookup has to go by the name of the link and not by what it points at.
    SimulatedMeter first;
    SimulatedMeter second;
    ScratchFolder folder;
    std::filesystem::create_symlink(first.Path(), folder / "ttyUSB0");
    std::filesystem::create_symlink(second.Path(), folder / "ttyUSB1");
    std::filesystem::create_symlink(first.Path(), folder / "ttyS0");
    const RunSettings settings = WithEnvironment({{"ACIDCOM_SYSFS", SYSFS_FIXTURE},
                                                  {"ACIDCOM_COM1", folder / "ttyUSB0"},
                                                  {"ACIDCOM_COM2", folder / "ttyUSB1"},
                                                  {"ACIDCOM_COM3", folder / "ttyS0"},
                                                  {"ACIDCOM_COM4", ""}});
    const std::string adapter = "    USB-Serial Controller (Prolific Technology Inc.), 067b:2303, serial number ";
    for (const bool verbose : {true, false}) {
        std::vector<std::string> arguments = {"ports"};
        if (verbose)
            arguments.push_back("-v");
        const RunResult run = RunAcidcom(arguments, settings);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        std::map<std::string, std::string> under; // the device of each adapter line
        // An adapter line is indented by four spaces and belongs to the device line just before
        // it, so the loop starts at the second line. The key is that device line up to its first
        // space, which is the path. A second indented line in a row would get an empty key and so
        // break the comparison below.
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].rfind("    ", 0) == 0)
                under[lines[i - 1].substr(0, lines[i - 1].find(' '))] = lines[i];
        }
        const std::map<std::string, std::string> expected = {{folder / "ttyUSB0", adapter + "AB12CD34"},
                                                             {folder / "ttyUSB1", adapter + "AB12CD99"}};
        // The whole map is compared, so an adapter shown under ttyS0 fails as much as a missing
        // one. Without -v the expected map is empty: no indented line may appear.
        EXPECT_EQ(under, verbose ? expected : decltype(expected)()) << run.out;
    }
}

TEST(CliPorts, SaysWhetherEachDeviceOpens) {
    SimulatedMeter free;
    SimulatedMeter held;
    ScratchFolder folder;
    // The test process itself is the other holder. flock ties the lock to the open file
    // description, and O_CLOEXEC keeps the descriptor out of the acidcom child, so this process
    // remains the one holder to be named.
    const int lock = open(held.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const RunResult run = RunAcidcom({"ports"}, WithEnvironment({{"ACIDCOM_COM1", free.Path()},
                                                                 {"ACIDCOM_COM2", held.Path()},
                                                                 {"ACIDCOM_COM3", folder / "ttyUSB7"},
                                                                 {"ACIDCOM_COM4", "/dev/null"}}));
    // Closing the descriptor gives up the lock, so it must come after the run; earlier, the port
    // would be reported as one that can be opened.
    close(lock);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // A missing line gives a text that says so instead of an empty string, and the failed
    // comparison then shows which device was not listed.
    auto line = [&](const std::string& start) {
        for (const std::string& each : lines) {
            if (each.rfind(start, 0) == 0)
                return each;
        }
        return std::string("(no line for " + start + ")");
    };
    // Cuts off the device part and the padding after it, so the checks do not depend on the column
    // width. The search also works on the text for a missing line, as that is longer than start.
    auto state = [&](const std::string& start) {
        const std::string text = line(start);
        return text.substr(text.find_first_not_of(' ', start.size()));
    };
    EXPECT_EQ(state(free.Path() + " (COM1, ACIDCOM_COM1)"), "can be opened") << run.out;
    // The lock was taken with this process's id, so the expected holder is getpid() and the name
    // of the test program, not acidcom.
    EXPECT_EQ(state(held.Path() + " (COM2, ACIDCOM_COM2)"),
              "busy: held by " + std::to_string(getpid()) + " (" + OwnProgramName() + ")");
    EXPECT_EQ(state(folder / "ttyUSB7 (COM3, ACIDCOM_COM3)"), "does not exist");
    EXPECT_EQ(state("/dev/null (COM4, ACIDCOM_COM4)"), "not a serial device");
}

// A link shows where it leads, also when its device is gone.
TEST(CliPorts, ALinkShowsWhereItLeads) {
    SimulatedMeter meter;
    ScratchFolder folder;
    const std::string live = folder / "usb-meter-if00";
    const std::string dangling = folder / "usb-gone-if00";
    std::filesystem::create_symlink(meter.Path(), live);
    // The target is relative and does not exist. The output is expected to resolve it against the
    // folder of the link, giving the folder's own ttyUSB4, and not against the working directory.
    std::filesystem::create_symlink("ttyUSB4", dangling);
    const RunResult run = RunAcidcom(
        {"ports"},
        WithEnvironment(
            {{"ACIDCOM_COM1", live}, {"ACIDCOM_COM2", dangling}, {"ACIDCOM_COM3", ""}, {"ACIDCOM_COM4", ""}}));
    ASSERT_EQ(run.status, 0) << run.err;
    // True if the first line that begins with start has exactly this state after the padding. As
    // start includes the arrow and the target, a link shown without its target, or with another
    // one, gives false.
    auto listed = [&](const std::string& start, const std::string& state) {
        for (const std::string& line : Lines(run.out)) {
            if (line.rfind(start, 0) == 0)
                return line.substr(line.find_first_not_of(' ', start.size())) == state;
        }
        return false;
    };
    EXPECT_TRUE(listed(live + " (COM1, ACIDCOM_COM1) -> " + meter.Path(), "can be opened")) << run.out;
    EXPECT_TRUE(listed(dangling + " (COM2, ACIDCOM_COM2) -> " + folder / "ttyUSB4", "links to a device that is gone"))
        << run.out;
}

// Reads from fd up to the first line end, waiting at most limitMs.
std::string ReadLineFrom(int fd, int limitMs) {
    std::string line;
    char c;
    pollfd wait{fd, POLLIN, 0};
    // One byte is read at a time so that nothing after the line end is taken from the pipe: the
    // next call then gets the next line. The limit starts afresh for each byte. A timeout, an end
    // of file or an error ends the loop and leaves what was read so far.
    while (poll(&wait, 1, limitMs) > 0 && read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

TEST(CliSimulate, AnswersAsTheMeterUntilTerminated) {
    Running sim = StartAcidcom({"simulate", "--ph", "5.5", "--mv", "12"});
    // The simulator prints its device path once the device exists, so waiting for this line keeps
    // the read below from starting too early.
    const std::string device = ReadLineFrom(sim.outFd, 5000);
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;

    const RunResult read = RunAcidcom({"read", "--device", device, "--format", "csv", "-c", "ph,mv"});
    EXPECT_EQ(read.status, 0) << read.err;
    const std::vector<std::string> lines = Lines(read.out);
    ASSERT_EQ(lines.size(), 2u) << read.out;
    // The row is compared from its first comma on, which leaves out the time. The 5.5 given to the
    // simulator comes back as 5.50, with the two decimals of pH, and the note after the last comma
    // is empty.
    EXPECT_EQ(lines[1].substr(lines[1].find(',')), ",5.50,12,");

    // The simulator serves until it is told to end, so it must be signalled before it is waited
    // for. SIGTERM counts as a normal end, with status 0.
    kill(sim.pid, SIGTERM);
    const RunResult end = FinishAcidcom(sim, 5000);
    EXPECT_EQ(end.status, 0) << end.err;
}

// A link that a running simulator serves is not taken over, nor removed by
// the second one when it gives up.
TEST(CliSimulate, ALiveLinkIsNotTakenOver) {
    ScratchFolder folder;
    const std::string link = folder / "meter";
    Running first = StartAcidcom({"simulate", "--ph", "5.5", "--link", link});
    const std::string device = ReadLineFrom(first.outFd, 5000);
    // The device comes first and the link on the line after it. Having read the link's line, the
    // test knows that the link is in place before the second simulator tries to take it.
    ASSERT_EQ(ReadLineFrom(first.outFd, 5000), link);
    const RunResult second = RunAcidcom({"simulate", "--link", link});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "acidcom: cannot take the link " + link + ": it points at " + device + ", which " +
                              std::to_string(first.pid) +
                              " (acidcom) serves; end that simulator or choose another "
                              "link\n");
    // Checked after the second simulator has ended, so it covers both a link that was redirected
    // and one that was removed on the way out. The reading below then shows that the first
    // simulator still answers through it, with its pH of 5.5.
    EXPECT_EQ(std::filesystem::read_symlink(link), device);
    const RunResult read = RunAcidcom({"read", "-d", link, "-c", "ph", "-f", "csv"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find(",5.50,"), std::string::npos) << read.out;
    kill(first.pid, SIGTERM);
    EXPECT_EQ(FinishAcidcom(first, 5000).status, 0);
}

TEST(CliSimulate, AHangUpEndsTheSimulatorAndSaysSo) {
    Running sim = StartAcidcom({"simulate", "--fault", "hangup", "--hangup-after", "1"});
    const std::string device = ReadLineFrom(sim.outFd, 5000);
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    const RunResult read = RunAcidcom({"read", "--device", device, "--format", "csv", "-c", "ph,mv"});
    EXPECT_EQ(read.status, 1) << "the second reading meets the hang-up";
    // No signal is sent here: after its one answered query the simulator hangs up and has to end
    // by itself, or this wait runs into its limit of 5 s.
    const RunResult end = FinishAcidcom(sim, 5000);
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.err, "acidcom: hung up after 1 query\n");
}

TEST(CliSimulate, ABadValueIsAUsageError) {
    const RunResult run = RunAcidcom({"simulate", "--ph", "seven"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "acidcom simulate: --ph: takes a number such as -12.5, not 'seven'\nTry 'acidcom simulate --help'.\n");
}

TEST(CliDemo, ReadsAndLogsASimulatedMeterThroughTheLibrary) {
    const RunResult run = RunAcidcom({"demo"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    const size_t read = out.find("\n$ acidcom read --device /dev/pts/");
    const size_t log = out.find("\n$ acidcom log --device /dev/pts/");
    ASSERT_NE(read, std::string::npos) << out;
    ASSERT_NE(log, std::string::npos) << out;
    EXPECT_TRUE(Contains(out, "ACIDCOM2.so (pHm\xC3\xA8tre PHM210 en Com2:)")) << out;

    // The piece between the two command lines: read + 1 skips the line end before the first "$",
    // and the length stops just short of the line end before the second.
    const std::vector<std::string> reading = Lines(out.substr(read + 1, log - read - 1));
    ASSERT_EQ(reading.size(), 4u) << out; // the command and three channels
    // The simulator drifts a little around pH 7.02, -123 mV and 25 degrees.
    EXPECT_EQ(reading[1].rfind("pH    ", 0), 0u) << reading[1];
    // The offset is the length of the label, here 2 for "pH", and stod skips the padding that
    // follows. The lines below do the same with 9 for "Potential" and 11 for "Temperature".
    EXPECT_NEAR(std::stod(reading[1].substr(2)), 7.02, 0.1);
    EXPECT_EQ(reading[2].rfind("Potential  ", 0), 0u) << reading[2];
    EXPECT_NEAR(std::stod(reading[2].substr(9)), -123, 5);
    EXPECT_EQ(reading[3].rfind("Temperature  ", 0), 0u) << reading[3];
    EXPECT_NEAR(std::stod(reading[3].substr(11)), 25, 2);

    // log is the position of the line end before the "$", so the search starts one further on,
    // finds the end of the command line itself, and takes all that follows as the log.
    const std::string logText = out.substr(out.find('\n', log + 1) + 1);
    const CheckedLog checked = CheckLog(logText, 3);
    EXPECT_EQ(checked.comments.size(), 0u) << logText;
    EXPECT_EQ(checked.header, "time,ph,mv,celsius,note");
    ASSERT_EQ(checked.rows.size(), 3u);
    // Three rows span two intervals, so a distance of 1 s between the first and the last means a
    // row every half second.
    EXPECT_NEAR(checked.times[2] - checked.times[0], 1.0, 0.2);
    for (const auto& row : checked.rows)
        EXPECT_NEAR(std::stod(row[1]), 7.02, 0.1) << row[1];
}

// Output that cannot be written (a full disk) fails the command, whatever it is.
struct Unwritable {
    const char* name;
    // "LOG" likewise stands for a small log file that the test writes first.
    std::vector<std::string> arguments; // "DEVICE" stands for a simulated meter's
    std::string err;
};

// googletest finds this by its name and shows the case by it in messages; otherwise it would dump
// the bytes of the struct.
void PrintTo(const Unwritable& c, std::ostream* out) { *out << c.name; }

class CliOutput : public testing::TestWithParam<Unwritable> {};

TEST_P(CliOutput, AFullDiskIsAFailure) {
    SimulatedMeter meter;
    ScratchFolder folder;
    // The stream is a temporary, closed at the end of the statement, so the log is complete on
    // disk before acidcom opens it.
    std::ofstream(folder / "run.csv") << "time,pH\n2025-03-14T09:00:00.000Z,7\n";
    // The parameter is const and shared by the suite, so the placeholders are replaced in a copy.
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "DEVICE")
            argument = meter.Path();
        if (argument == "LOG")
            argument = folder / "run.csv";
    }
    RunSettings settings;
    // /dev/full opens without trouble but refuses each write with "No space left on device". The
    // failure may show up as late as the flush of a buffer, so a command has to check its output
    // up to the end to notice it.
    settings.stdoutPath = "/dev/full";
    const RunResult run = RunAcidcom(arguments, settings);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, GetParam().err);
}

// The first text of each case becomes part of the test's name, so it has to consist of letters and
// digits. The Simulate case ends at all because the simulator gives up when it cannot tell its
// device path; otherwise it would go on serving and the run would not return.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliOutput,
    testing::Values(
        Unwritable{
            "Read", {"read", "-d", "DEVICE"}, "acidcom read: cannot write the output: No space left on device\n"},
        Unwritable{"ReadHelp", {"read", "--help"}, "acidcom read: cannot write the output: No space left on device\n"},
        Unwritable{"LogHelp", {"log", "--help"}, "acidcom log: cannot write the output: No space left on device\n"},
        Unwritable{"HelpCommand", {"help", "log"}, "acidcom help: cannot write the output: No space left on device\n"},
        Unwritable{
            "Info", {"info", "-d", "DEVICE"}, "acidcom info: cannot write the output: No space left on device\n"},
        Unwritable{"Ports", {"ports"}, "acidcom ports: cannot write the output: No space left on device\n"},
        Unwritable{"Log",
                   {"log", "-d", "DEVICE", "-n", "2", "-i", "0.1"},
                   "acidcom log: cannot write the output: No space left on device\n"},
        Unwritable{
            "Plot", {"plot", "LOG", "-o", "-"}, "acidcom plot: cannot write the output: No space left on device\n"},
        Unwritable{"Demo", {"demo"}, "acidcom demo: cannot write the output: No space left on device\n"},
        Unwritable{"Simulate", {"simulate"}, "acidcom: cannot write the device path: No space left on device\n"},
        Unwritable{"Help", {"--help"}, "acidcom: cannot write the output: No space left on device\n"},
        Unwritable{"Version", {"--version"}, "acidcom: cannot write the output: No space left on device\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Messages that cannot be written change nothing of the exit status.
TEST(CliOutput, AFullStderrKeepsTheExitStatus) {
    // Both kinds of failure are covered: status 2 for a wrong command line, such as a count of 0,
    // and status 1 for a correct one whose log or device does not exist.
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"read", "--bogus"}, 2},
        {{"log", "--count", "0"}, 2},
        {{"plot", "/nonexistent/run.csv"}, 1},
        {{"read", "-d", "/nonexistent/tty"}, 1},
        {{"nonsense"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        RunSettings settings;
        settings.stderrPath = "/dev/full";
        EXPECT_EQ(RunAcidcom(c.arguments, settings).status, c.status);
    }
}

} // namespace
