// SPDX-License-Identifier: MIT
// Readings through the real termios backend, with the simulated meter on the
// other side of a pseudo-terminal.
#include "dialogue_cases.h"
#include "meter_sim.h"
#include "param_names.h"
#include "ph_driver.h"
#include "serial_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The count is a fractional double, so limits are compared without rounding down to whole
// milliseconds.
double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// True when the driver holds the device: its open carries a lock that nobody
// else can take. (The simulator keeps a descriptor of its own on the device.)
bool DriverHolds(const std::string& device) {
    // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A flock lock belongs to one open of the file, so this second open conflicts with the
    // driver's even though both are in the same process. LOCK_NB turns that conflict into an
    // immediate failure instead of a wait.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    // Closing also drops the lock if the probe got it; otherwise the probe itself would hold the
    // device against the next reading.
    close(fd);
    return held;
}

// Each test calls Start first, which gives it a fresh simulator and a driver that remembers
// nothing of earlier tests; TearDown undoes both, also after a failed assertion.
class Reading : public ::testing::Test {
  protected:
    void TearDown() override {
        if (sim)
            StopMeterSim(sim);
        unsetenv("ACIDCOM_COM2");
    }

    void Start(SimConfig config = {}) {
        // The driver's tables are globals that outlive a test. A port still marked open would be
        // used as it is, and a reply still owed by a silent meter would make the next reading
        // listen before it asks.
        for (PortEntry& entry : PortTable)
            entry = ClosedPort;
        for (OwedReply& owed : RepliesOwed)
            owed = OwedReply{};
        std::string error;
        sim = StartMeterSim(config, &error);
        ASSERT_NE(sim, nullptr) << error;
        device = SimDevicePath(sim);
        // The driver finds the simulator through this variable, so it must be set before the first
        // reading or StartUp.
        setenv("ACIDCOM_COM2", device.c_str(), 1);
    }

    // The reading and how long it took.
    std::pair<double, double> Timed(int16_t channel) {
        // The time covers the whole call, opening and closing the port included. The steady clock
        // is not moved by changes to the system time.
        const auto start = Clock::now();
        const double value = EAD(channel);
        return {value, Millis(Clock::now() - start)};
    }

    MeterSim* sim = nullptr;
    std::string device;
};

struct ChannelCase {
    int16_t channel;
    const char* command;
    double value;
};

void PrintTo(const ChannelCase& c, std::ostream* out) { *out << "channel " << c.channel; }

class ChannelReading : public Reading, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelReading, SendsExactlyTheQueryAndReadsTheReply) {
    // These values differ from the simulator's defaults of 7.02, -123 and 25 that other tests
    // expect, so a match shows that the configured reply was read.
    Start({.ph = 6.86, .mv = -45, .celsius = 21});
    EXPECT_EQ(EAD(GetParam().channel), GetParam().value);
    EXPECT_EQ(SimReceived(sim), GetParam().command);
    EXPECT_FALSE(PortTable[1].Opened);
    EXPECT_FALSE(DriverHolds(device)) << "the port is closed after the reading";
}

INSTANTIATE_TEST_SUITE_P(Channels, ChannelReading,
                         ::testing::Values(ChannelCase{0, "?RD pH\r", 6.86}, ChannelCase{1, "?RD mV\r", -45},
                                           ChannelCase{2, "?RD t\r", 21}),
                         PrintedName());

class Dialogue : public Reading, public ::testing::WithParamInterface<DialogueCase> {};

// A number that is not a channel sends nothing, so the meter's line comes
// unasked, after the queues were emptied.
TEST_P(Dialogue, SendsTheCommandAndReadsTheReply) {
    const DialogueCase& c = GetParam();
    Start({.reply = c.reply});
    // The reading blocks this thread, so an unasked line has to come from another one. With a
    // command to answer, the thread ends at once and the simulator replies by itself.
    std::thread unasked([&] {
        if (!c.command.empty())
            return;
        // The pause lets the reading open the port and empty the queues first; a line sent earlier
        // could be flushed as stale.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SimSend(sim, c.reply);
    });
    const auto [value, ms] = Timed(c.channel);
    unasked.join();
    EXPECT_EQ(value, c.value);
    // The time limit is 1000 ms, so anything under 900 shows that the reading did not run it out.
    EXPECT_LT(ms, 900) << "the line ended at its CR";
    EXPECT_EQ(SimReceived(sim), c.command);
    EXPECT_FALSE(DriverHolds(device));
}

INSTANTIATE_TEST_SUITE_P(Dialogues, Dialogue, ::testing::ValuesIn(DialogueCases), PrintedName());

TEST_F(Reading, SilentMeterGivesNoValueAtTheTimeLimit) {
    Start({.fault = SimFault::Silent});
    const auto [value, ms] = Timed(0);
    EXPECT_EQ(value, NoValue);
    EXPECT_GE(ms, 1000);
    // Room for a loaded machine: how close to the limit a reading ends is the bench's to measure.
    EXPECT_LE(ms, 1050);
    EXPECT_EQ(SimReceived(sim), "?RD pH\r");
}

TEST_F(Reading, OtherChannelNumberOnASilentMeterWaitsOutTheLimit) {
    Start({.fault = SimFault::Silent});
    const auto [value, ms] = Timed(3);
    EXPECT_EQ(value, NoValue);
    EXPECT_GE(ms, 1000);
}

// Both bounds are inclusive. A minMs of 1000 demands that the limit was waited out, a maxMs of 900
// that the reading ended before it.
struct FaultCase {
    const char* name;
    SimConfig config;
    double value;
    double minMs;
    double maxMs;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class MisbehavingMeter : public Reading, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MisbehavingMeter, GivesAValueOrNoValueWithinTheLimit) {
    const FaultCase& c = GetParam();
    Start(c.config);
    const auto [value, ms] = Timed(0);
    EXPECT_EQ(value, c.value);
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
    EXPECT_FALSE(DriverHolds(device));
}

// Without a CR nothing ends the line early, so the full limit passes before what arrived is
// converted. An echoed "?RD pH" has no point, so the pH cut leaves it whole, and it is refused as
// a number. The hang-up may end the reading at once or at the limit, hence its wide range from 0
// to 1050 ms.
INSTANTIATE_TEST_SUITE_P(
    Faults, MisbehavingMeter,
    ::testing::Values(FaultCase{"LateWithinTheLimit", {.fault = SimFault::Late, .lateMs = 300}, 7.02, 300, 900},
                      FaultCase{"LateBeyondTheLimit", {.fault = SimFault::Late, .lateMs = 1300}, NoValue, 1000, 1050},
                      FaultCase{"NoCrTakesWhatArrived", {.fault = SimFault::NoCr}, 7.02, 1000, 1050},
                      FaultCase{"Trickle", {.fault = SimFault::Trickle, .trickleMs = 5}, 7.02, 0, 900},
                      FaultCase{"Noise", {.fault = SimFault::Noise}, 7.02, 0, 900},
                      FaultCase{"EchoBecomesTheLine", {.fault = SimFault::Echo}, NoValue, 0, 900},
                      FaultCase{"Overlong", {.fault = SimFault::Overlong}, 7.02, 0, 900},
                      FaultCase{"PacedAt9600Baud", {.paced = true}, 7.02, 0, 900},
                      FaultCase{"HangUpMidReading", {.fault = SimFault::HangUp, .hangupAfter = 0}, NoValue, 0, 1050}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reading, StaleBytesAreFlushedBeforeEachQuery) {
    Start({.ph = 4.01, .fault = SimFault::Stale});
    EXPECT_EQ(EAD(0), 4.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the stray line lands in the queue
    EXPECT_EQ(EAD(0), 4.01);
    EXPECT_EQ(SimQueries(sim), 2);
}

TEST_F(Reading, AfterAHangUpTheNextReadingFailsAtOnce) {
    Start({.fault = SimFault::HangUp, .hangupAfter = 1});
    EXPECT_EQ(EAD(1), -123);
    // The meter hangs up after one answered query, during this second reading, which is therefore
    // not timed; only the third must fail without waiting.
    EXPECT_EQ(EAD(1), NoValue);
    const auto [value, ms] = Timed(1);
    EXPECT_EQ(value, NoValue);
    EXPECT_LT(ms, 100);
}

TEST_F(Reading, PortThatCannotBeOpenedGivesNoValueAtOnce) {
    Start();
    // The process number keeps test runs side by side from sharing the file.
    const std::string file = ::testing::TempDir() + "/not-a-terminal-" + std::to_string(getpid());
    std::filesystem::remove(file);
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }

    // This descriptor plays another program that holds the device: its lock makes the third path
    // below fail although the device exists.
    const int holder = open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    for (const std::string& path : {std::string("/nonexistent/tty"), file, device}) {
        setenv("ACIDCOM_COM2", path.c_str(), 1);
        const auto [value, ms] = Timed(0);
        EXPECT_EQ(value, NoValue) << path;
        EXPECT_LT(ms, 100) << path;
    }
    close(holder);
    EXPECT_EQ(std::filesystem::file_size(file), 0u) << "nothing is written to a device that is not a terminal";
    EXPECT_EQ(SimReceived(sim), "") << "nothing reached the held device";
    std::filesystem::remove(file);
}

TEST_F(Reading, LeavesTheLineAt9600BaudRawWithOneStopBit) {
    Start();
    // A line left at other settings by an earlier program.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(fd, &before), 0);
    // Each setting here is one that the reading must undo; a line already at 9600,N,8,1 would
    // prove nothing.
    cfsetspeed(&before, B1200);
    before.c_cflag |= CSTOPB | PARENB;
    before.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &before), 0);

    EXPECT_EQ(EAD(2), 25);
    termios after{};
    // Terminal settings belong to the device, not to a descriptor, so this one shows what the
    // driver set through its own.
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    close(fd);
    EXPECT_EQ(cfgetospeed(&after), B9600);
    EXPECT_EQ(cfgetispeed(&after), B9600);
    EXPECT_EQ(after.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(after.c_cflag & PARENB, 0u);
    // CSIZE is a field of several bits, so it is compared with CS8 rather than tested for zero.
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // With ICANON the terminal would hold back input until a line end that it recognises, and a
    // bare CR is none once ICRNL is off.
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // ICRNL would turn the CR that ends a reply into a newline, and IXON would swallow flow
    // control bytes.
    EXPECT_EQ(after.c_iflag & (ICRNL | IXON | INLCR), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
}

TEST_F(Reading, StartUpLeavesThePortOpenUntilTheFirstReading) {
    Start();
    StartUp();
    EXPECT_TRUE(PortTable[1].Opened);
    EXPECT_TRUE(DriverHolds(device));
    // The first reading uses the port that StartUp opened and closes it; the second has to open it
    // again.
    EXPECT_EQ(EAD(0), 7.02);
    EXPECT_FALSE(DriverHolds(device));
    EXPECT_EQ(EAD(0), 7.02);
    EXPECT_FALSE(DriverHolds(device));
}

// Whatever the meter sends, a reading ends with a value or no value, in time.
TEST_F(Reading, AnyReplyGivesAValueOrNoValueWithoutCrashingOrHanging) {
    Start();
    // The fixed seed gives the same replies in every run, so a failure can be repeated.
    std::mt19937 random(2026);
    // There is no CR among these, so the one appended below is the only line end in a reply.
    const std::string alphabet = "0123456789.+-eE$ AFpHmVt\b\x18\n\x01\x7f\x80\xff";
    for (int i = 0; i < 150; ++i) {
        // The length runs from 0 to 15; at 0 the meter sends a bare CR.
        std::string reply;
        const int length = static_cast<int>(random() % 16);
        for (int j = 0; j < length; ++j)
            reply += alphabet[random() % alphabet.size()];
        SimSetReply(sim, reply + "\r");
        // Only 0 to 2 are drawn, because other channels send no query and the simulator would have
        // nothing to answer.
        const int16_t channel = static_cast<int16_t>(random() % 3);
        const auto [value, ms] = Timed(channel);
        // Being a number is not enough: ParseNumber accepts 1E4932, which is beyond the range of a
        // double, and an infinite reading would fail here.
        EXPECT_TRUE(value == NoValue || std::isfinite(value)) << '"' << reply << '"';
        EXPECT_LT(ms, 1050) << '"' << reply << '"';
    }
}

} // namespace
