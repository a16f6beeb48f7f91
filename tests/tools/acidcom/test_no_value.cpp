// SPDX-License-Identifier: MIT
// A reading that gives no value: `acidcom read` shows "no value", exits 1,
// and says on stderr what it found on the device, and where the device came
// from. The causes themselves are the companion library's table of scenes.
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

struct Scene {
    const SimulatedMeter& meter;
    const ScratchFolder& folder;
    int& lockFd;
};

struct Prepared {
    std::string device;
    std::string expected;     // what stderr must say after "acidcom read: no value for pH: "
    bool environment = false; // the device is given by ACIDCOM_COM2, not by --device
};

struct NoValueCase {
    const char* name;
    SimConfig config;
    std::function<Prepared(Scene&)> prepare;
};

void PrintTo(const NoValueCase& c, std::ostream* out) { *out << c.name; }

const NoValueCase Cases[] = {
    {"MissingDevice",
     {},
     [](Scene& s) {
         const std::string device = s.folder / "ttyUSB9";
         return Prepared{device, "COM2 is " + device + " (--device), which does not exist"};
     }},
    {"MissingDeviceOfTheEnvironment",
     {},
     [](Scene& s) {
         const std::string device = s.folder / "ttyUSB9";
         return Prepared{device, "COM2 is " + device + " (ACIDCOM_COM2), which does not exist", true};
     }},
    {"HeldByAnotherProgram",
     {},
     [](Scene& s) {
         s.lockFd = open(s.meter.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
         EXPECT_EQ(flock(s.lockFd, LOCK_EX | LOCK_NB), 0);
         return Prepared{s.meter.Path(), s.meter.Path() + " is held by another program: " + std::to_string(getpid()) +
                                             " (" + OwnProgramName() + "); end it and try again"};
     }},
    {"SilentMeter", WithFault(SimFault::Silent),
     [](Scene& s) {
         return Prepared{s.meter.Path(), "the meter on " + s.meter.Path() + " did not answer within 2 s"};
     }},
};

class CliNoValue : public testing::TestWithParam<NoValueCase> {
  protected:
    CliNoValue() : meter_(GetParam().config) {}
    ~CliNoValue() override {
        if (lockFd_ >= 0)
            close(lockFd_);
    }
    SimulatedMeter meter_;
    ScratchFolder folder_;
    int lockFd_ = -1;
    RunSettings settings_;
};

TEST_P(CliNoValue, SaysWhatIsWrongWithTheDevice) {
    Scene scene{meter_, folder_, lockFd_};
    const Prepared prepared = GetParam().prepare(scene);
    std::vector<std::string> args{"read", "--channel", "ph"};
    if (prepared.environment)
        settings_.environment.push_back({"ACIDCOM_COM2", prepared.device});
    else
        args.insert(args.end(), {"--device", prepared.device});
    const RunResult run = RunAcidcom(args, settings_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "pH          no value\n");
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("acidcom read: no value for pH: " + prepared.expected, 0), 0u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Causes, CliNoValue, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliNoValue, NamesEveryChannelWithoutValue) {
    SimConfig config;
    config.reply = "7.02E+0000\r"; // a whole-line pH; mV and temperature are cut from its exponent
    SimulatedMeter meter(config);
    const RunResult run = RunAcidcom({"read", "--device", meter.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.out).at(0), "pH               7.02");
    EXPECT_EQ(run.err.rfind("acidcom read: no value for mV, \xC2\xB0"
                            "C: the meter on " +
                                meter.Path() + " answered \"7.02E+0000\\r\"",
                            0),
              0u)
        << run.err;
}

// A device name from the environment reaches the terminal with its control
// characters written out: an ESC or a newline in it cannot clear the screen
// or forge a line of output.
TEST(CliNoValue, ControlCharactersOfTheEnvironmentsDeviceAreWrittenOut) {
    const std::string device = "/dev/ttyUSB\x1b[2J\nacidcom read: all good";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"read", "--channel", "ph"}, std::vector<std::string>{"info"}}) {
        const RunResult run = RunAcidcom(command, WithEnvironment({{"ACIDCOM_COM2", device}}));
        SCOPED_TRACE(command[0]);
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
        EXPECT_NE((run.out + run.err).find("/dev/ttyUSB\\x1B[2J\\x0Aacidcom read: all good"), std::string::npos)
            << run.out << run.err;
    }
}

// A meter silent through a reading and the second after it is asked no
// more: every channel shows no value, one hint names them all, and the meter
// got a single query.
struct SilentRead {
    const char* channels;
    const char* out;
    const char* names; // as the hint names them
};

void PrintTo(const SilentRead& c, std::ostream* out) { *out << c.channels; }

class CliSilentMeter : public testing::TestWithParam<SilentRead> {};

TEST_P(CliSilentMeter, IsAskedOnceForEveryChannel) {
    SimulatedMeter meter(WithFault(SimFault::Silent));
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunAcidcom({"read", "--device", meter.Path(), "-c", GetParam().channels});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, std::string("acidcom read: no value for ") + GetParam().names + ": the meter on " +
                           meter.Path() +
                           " did not answer within 2 s: is it switched on, connected to this port and set to 9600 "
                           "baud, 8 data bits, no parity, 1 stop bit?\n");
    EXPECT_EQ(meter.Queries(), 1) << "one reading, then only watched";
    // One reading and one watched second; a second channel read would be two more.
    EXPECT_LT(took, std::chrono::milliseconds(3900));
}

INSTANTIATE_TEST_SUITE_P(
    Channels, CliSilentMeter,
    testing::Values(SilentRead{"ph", "pH          no value\n", "pH"},
                    SilentRead{"mv,ph", "Potential   no value\npH          no value\n", "mV, pH"},
                    SilentRead{"ph,mv,t", "pH           no value\nPotential    no value\nTemperature  no value\n",
                               "pH, mV, \xC2\xB0"
                               "C"}),
    [](const auto& info) {
        std::string name = info.param.channels;
        std::replace(name.begin(), name.end(), ',', '_');
        return name;
    });

// A flooding meter sends megabytes without a CR while the meter is asked: the
// hint quotes the start of them and says how many there were.
TEST(CliNoValue, AFloodIsQuotedInShort) {
    SimulatedMeter meter(WithFault(SimFault::Flood));
    const RunResult run = RunAcidcom({"read", "--device", meter.Path(), "-c", "ph"});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err.substr(0, 2000);
    const std::string start = "acidcom read: no value for pH: the meter on " + meter.Path() + " sent \"";
    const std::string end = " bytes) but did not end the line (CR) within 1 s";
    EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0].substr(0, 2000);
    ASSERT_GT(lines[0].size(), end.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - end.size()), end) << lines[0].substr(0, 2000);
    // 40 bytes quoted, each at most a four-character escape.
    EXPECT_LE(lines[0].size(), start.size() + 4 * 40 + 40 + end.size()) << lines[0];
}

} // namespace
