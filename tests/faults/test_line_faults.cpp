// SPDX-License-Identifier: MIT
// Lines that misbehave, read through the real termios backend: a meter that
// floods, random bytes around a reply, replies in two pieces, an echo.
#include "param_names.h"
#include "ph_driver.h"
#include "pty_meter.h"
#include "serial_line.h"

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the driver may send besides its commands: a bell for each BS or CAN
// that finds the line empty.
testing::AssertionResult CommandsAndBellsOnly(std::string received, const std::string& commands) {
    std::erase(received, '\a');
    if (received == commands)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the meter received " << testing::PrintToString(received)
                                       << " besides bells; expected " << testing::PrintToString(commands);
}

struct FloodCase {
    const char* name;
    int16_t channel;
    bool paced;
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class FloodedLine : public PtyMeter, public testing::WithParamInterface<FloodCase> {};

// No CR ever comes, so only the time limit ends the line, whatever the bytes
// did to it meanwhile; the ten bytes it kept may even form a number. The
// flood already comes in when the queues are emptied: that stray line is
// waited out, for its bound, before the query and its time limit.
TEST_P(FloodedLine, TheReadingEndsAtTheLimit) {
    Start({.fault = SimFault::Flood, .paced = GetParam().paced});
    const Timed reading = Read(GetParam().channel);
    EXPECT_TRUE(reading.value == NoValue || std::isfinite(reading.value)) << reading.value;
    EXPECT_GE(reading.ms, ReadTimeoutMs);
    // Room for a loaded machine: how close to the limit a reading ends is the bench's to measure.
    EXPECT_LE(reading.ms, ReadTimeoutMs + StrayLineMs + 50);
    EXPECT_TRUE(CommandsAndBellsOnly(SimReceived(sim), std::string(DefaultReplies[GetParam().channel].command) + '\r'));
    EXPECT_FALSE(DriverHolds());
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodedLine,
                         testing::Values(FloodCase{"pH", 0, false}, FloodCase{"mV", 1, false},
                                         FloodCase{"Celsius", 2, false}, FloodCase{"pHPaced", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a reading converts after a flood: the line's edits (BS, CAN, the
// length limit) leave nothing but printable bytes in it.
TEST_F(PtyMeter, AFloodedLineKeepsTenPrintableBytesAtMost) {
    Start({.fault = SimFault::Flood});
    ASSERT_TRUE(OpenPort(2, MeterQueueSize, MeterQueueSize));
    FlushPort(2, 'B');
    ShortText line = MakeShortText("left over");
    ReadLine(2, line, 10, false);
    ClosePort(2);
    EXPECT_LE(line.Length, 10);
    for (const char c : View(line))
        EXPECT_TRUE(c >= 32 && c <= 127) << static_cast<int>(static_cast<unsigned char>(c));
}

// Bytes the line input passes over without a trace: every control byte but
// BS, CAN and CR, and the bytes 128 to 255.
bool Skipped(unsigned char byte) { return byte != 8 && byte != 24 && byte != '\r' && (byte < 32 || byte > 127); }

// Any bytes at all, CRs included, and a line that would read as a value.
std::string Junk(std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes;
    for (int n = std::uniform_int_distribution<int>(0, 96)(random); n > 0; --n)
        bytes += static_cast<char>(byte(random));
    return bytes + "\rpH 99.99\r";
}

// A reply buried in random bytes: before it, anything but CR, ended by a CAN
// that empties the line; between its characters, bytes the line input skips;
// after its CR, junk that the reading must leave alone.
std::string Buried(const std::string& reply, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 24);
    std::string bytes;
    for (int n = length(random); n > 0; --n)
        if (const int b = byte(random); b != '\r')
            bytes += static_cast<char>(b);
    bytes += '\x18';
    for (const char c : reply) {
        bytes += c;
        if (c == '\r')
            break;
        for (int n = length(random) % 4; n > 0; --n)
            if (const int b = byte(random); Skipped(static_cast<unsigned char>(b)))
                bytes += static_cast<char>(b);
    }
    return bytes + Junk(random);
}

// Junk comes with each reply and again between the readings, while the port
// is closed: the next reading must flush it.
TEST_F(PtyMeter, RandomBytesAroundTheReplyAndBetweenReadingsLeaveTheValueRight) {
    const SimConfig meter;
    Start(meter);
    std::mt19937 random(210);
    std::string commands;
    for (int i = 0; i < 90; ++i) {
        const DefaultReply& expected = DefaultReplies[i % 3];
        const std::string reply = FormatReply(expected.command, meter.ph, meter.mv, meter.celsius);
        const std::string bytes = Buried(reply, random);
        SCOPED_TRACE(testing::PrintToString(bytes));
        SimSetReply(sim, bytes);
        const Timed reading = Read(expected.channel);
        EXPECT_EQ(reading.value, expected.value);
        EXPECT_LT(reading.ms, 500) << "the line ends at the reply's CR";
        commands += std::string(expected.command) + '\r';
        SimSend(sim, Junk(random));
    }
    EXPECT_TRUE(CommandsAndBellsOnly(SimReceived(sim), commands));
}

struct SplitCase {
    int16_t channel;
    SimConfig values;
    double value;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << "channel " << c.channel << ", " << c.value; }

class SplitReply : public PtyMeter, public testing::WithParamInterface<SplitCase> {};

// Longer than the termios backend waits on a quiet line, so the driver has
// taken the first piece and waits idle when the rest comes.
constexpr auto PieceGap = 15ms;

// A silent meter answered by hand: the first `split` bytes of the reply, a
// pause, then the rest, as soon as the next query has come.
std::thread AnswerInTwoPieces(MeterSim* sim, const std::string& reply, std::size_t split) {
    const int query = SimQueries(sim) + 1;
    return std::thread([=] {
        const auto giveUp = Clock::now() + 2s;
        while (SimQueries(sim) < query && Clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        SimSend(sim, reply.substr(0, split));
        std::this_thread::sleep_for(PieceGap);
        SimSend(sim, reply.substr(split));
    });
}

TEST_P(SplitReply, EveryBoundaryGivesTheSameValue) {
    const SplitCase& c = GetParam();
    const char* command = DefaultReplies[c.channel].command;
    const std::string reply = FormatReply(command, c.values.ph, c.values.mv, c.values.celsius);
    ASSERT_FALSE(reply.empty());
    Start({.fault = SimFault::Silent});
    for (std::size_t split = 1; split < reply.size(); ++split) {
        SCOPED_TRACE(testing::PrintToString(reply.substr(0, split)) + " then " +
                     testing::PrintToString(reply.substr(split)));
        std::thread meter = AnswerInTwoPieces(sim, reply, split);
        const Timed reading = Read(c.channel);
        meter.join();
        EXPECT_EQ(reading.value, c.value);
        EXPECT_LT(reading.ms, 500);
    }
    EXPECT_EQ(SimQueries(sim), static_cast<int>(reply.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(Replies, SplitReply,
                         testing::Values(SplitCase{0, {}, 7.02}, SplitCase{1, {}, -123}, SplitCase{2, {}, 25},
                                         SplitCase{0, {.ph = 10.5}, 10.5}, SplitCase{1, {.mv = -999}, -999},
                                         SplitCase{2, {.celsius = -9}, -9}),
                         PrintedName());

// The echo of the command is the line the driver reads; the real reply that
// follows it must not become the next reading.
TEST_F(PtyMeter, AnEchoedCommandGivesNoValueOnEveryChannelAndTheReplyBehindItIsNoReading) {
    Start({.fault = SimFault::Echo});
    std::string commands;
    for (int round = 0; round < 2; ++round)
        for (const DefaultReply& channel : DefaultReplies) {
            SCOPED_TRACE(channel.command);
            const Timed reading = Read(channel.channel);
            EXPECT_EQ(reading.value, NoValue);
            EXPECT_LT(reading.ms, 500) << "the line ends at the echoed CR";
            commands += std::string(channel.command) + '\r';
        }
    EXPECT_EQ(SimReceived(sim), commands);
}

} // namespace
