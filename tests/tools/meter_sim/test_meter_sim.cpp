// SPDX-License-Identifier: MIT
// The meter simulator as a client on its pseudo-terminal sees it: plain
// open, write and read on the slave side, no driver in between.
#include "meter_sim.h"
#include "ph_driver.h"
#include "short_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for a pty to carry a reply that was written at once.
constexpr milliseconds Settle{50};

// The cast drops the fraction, so 119.9 ms counts as 119. Checks for a least time therefore never
// pass by rounding up.
long Millis(Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

// O_NONBLOCK keeps a read from hanging when nothing is there, and O_NOCTTY keeps the
// pseudo-terminal from becoming the controlling terminal of the test. Gives -1 on failure, with
// errno set.
int OpenDevice(const std::string& path) { return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

// Takes a deadline and not a span, so that a loop of many reads shares one limit.
bool WaitReadable(int fd, Clock::time_point deadline) {
    const long left = Millis(deadline - Clock::now());
    pollfd in{fd, POLLIN, 0};
    // The check of the time left must come first: a negative timeout would make poll wait without
    // end. A hang-up with no bytes left to read gives false, because POLLIN is not set then.
    return left > 0 && poll(&in, 1, static_cast<int>(left)) > 0 && (in.revents & POLLIN);
}

// Every byte that arrives within the time given.
std::string ReadFor(int fd, milliseconds span) {
    const auto deadline = Clock::now() + span;
    std::string bytes;
    char chunk[256];
    // Goes on to the end of the span even after bytes have come, so an empty result means silence
    // for the whole of it. A hang-up ends it early.
    while (WaitReadable(fd, deadline)) {
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    return bytes;
}

// The next `count` bytes, or fewer when they do not come in time.
std::string ReadBytes(int fd, std::size_t count, milliseconds limit = milliseconds(1000)) {
    const auto deadline = Clock::now() + limit;
    std::string bytes;
    char chunk[256];
    while (bytes.size() < count && WaitReadable(fd, deadline)) {
        // Asks for no more than is still wanted. Bytes beyond `count` stay in the terminal for the
        // next read.
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Bytes up to and including the first CR, leaving what follows unread.
std::string ReadThroughCr(int fd, milliseconds limit = milliseconds(1000)) {
    const auto deadline = Clock::now() + limit;
    std::string bytes;
    char byte;
    // Reads single bytes, as a larger read would also take what follows the CR. The CR is tested
    // before the wait, so a complete line returns at once.
    while ((bytes.empty() || bytes.back() != '\r') && WaitReadable(fd, deadline) && read(fd, &byte, 1) == 1)
        bytes += byte;
    return bytes;
}

// The line the driver collects from these bytes: printable bytes up to 10,
// BS and CAN edit, CR ends, everything else is skipped.
std::string DriverLine(const std::string& bytes) {
    std::string line;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r')
            break;
        // A BS on an empty line fits none of the branches and is skipped. Once ten characters are
        // held further ones are dropped, until a BS or CAN makes room.
        if (byte == 8 && !line.empty())
            line.pop_back();
        else if (byte == 24)
            line.clear();
        else if (byte >= 32 && byte <= 127 && line.size() < 10)
            line += c;
    }
    return line;
}

// The value the driver takes out of the line of a channel.
std::optional<double> DriverValue(int16_t channel, const std::string& bytes) {
    // Runs the bytes through the line rules above and then the driver's own CutReply and
    // ParseNumber. Text that does not convert gives nullopt, not 0.
    long double value = 0;
    if (!ParseNumber(CutReply(channel, MakeShortText(DriverLine(bytes))), value))
        return std::nullopt;
    return static_cast<double>(value);
}

// One simulator and one client on its device. A test calls Start first, which also connects.
// Replies are read through `client`, while the simulator's counts and records are asked for
// through `sim`.
class MeterSimLine : public ::testing::Test {
  protected:
    // Runs after a failed assertion too, so neither the descriptor nor the simulator outlives its
    // test.
    void TearDown() override {
        if (client >= 0)
            close(client);
        StopMeterSim(sim);
    }

    void Start(const SimConfig& config = {}) {
        std::string error;
        sim = StartMeterSim(config, &error);
        ASSERT_NE(sim, nullptr) << error;
        device = SimDevicePath(sim);
        Connect();
    }

    // Closes the old descriptor before it opens the new one, so for a moment no client has the
    // line open. The stale line test depends on that gap.
    void Connect() {
        if (client >= 0)
            close(client);
        client = OpenDevice(device);
        ASSERT_GE(client, 0) << device << ": " << std::strerror(errno);
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // True once the simulator has taken `count` command lines.
    bool Queried(int count) {
        // Polls for up to a second, since the simulator takes the bytes in its own time. The final
        // comparison is for equality, so a count that ran past the number fails as well.
        const auto deadline = Clock::now() + milliseconds(1000);
        while (SimQueries(sim) < count && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        return SimQueries(sim) == count;
    }

    std::string Ask(const std::string& command) {
        Send(command);
        // What follows the CR stays unread, so that a test can look for stray bytes afterwards.
        return ReadThroughCr(client);
    }

    MeterSim* sim = nullptr;
    std::string device;
    // -1 means no open client, which Connect and TearDown test before closing.
    int client = -1;
};

struct Dialogue {
    const char* command;
    // With its CR, as the bytes come off the line.
    const char* reply;
    int16_t channel;
    double value;
};

// The answers of an unchanged SimConfig, placed so that the index is also the channel.
const Dialogue Defaults[] = {
    {"?RD pH\r", "pH  7.02\r", 0, 7.02},
    {"?RD mV\r", "mV  -123\r", 1, -123},
    {"?RD t\r", "t = 25 C\r", 2, 25},
};

TEST_F(MeterSimLine, AnswersEachCommandWithItsLineAndRecordsWhatItGot) {
    SimConfig config;
    config.ph = 4.01;
    config.mv = 250;
    config.celsius = 8;
    Start(config);
    const Dialogue dialogues[] = {
        {"?RD pH\r", "pH  4.01\r", 0, 4.01}, {"?RD mV\r", "mV   250\r", 1, 250}, {"?RD t\r", "t =  8 C\r", 2, 8}};
    std::string sent;
    for (const Dialogue& d : dialogues) {
        SCOPED_TRACE(d.command);
        EXPECT_EQ(Ask(d.command), d.reply);
        sent += d.command;
    }
    // Ask stopped at each CR, so a second line for one command would turn up here.
    EXPECT_EQ(ReadFor(client, Settle), "") << "one line per command";
    EXPECT_EQ(SimReceived(sim), sent);
    EXPECT_EQ(SimQueries(sim), 3);
}

TEST_F(MeterSimLine, UnknownCommandsGetNoAnswerButAreCounted) {
    Start();
    // Five CRs make five commands: an unknown letter, wrong case, an empty line, a trailing blank
    // and a missing question mark.
    Send("?RD x\r?rd pH\r\r?RD pH \rRD t\r");
    // Waits until all five have been taken. Otherwise the silence checked next could just mean
    // that they had not been read yet.
    EXPECT_TRUE(Queried(5));
    EXPECT_EQ(ReadFor(client, Settle), "");
    EXPECT_EQ(Ask("?RD t\r"), "t = 25 C\r") << "a known command after them";
}

TEST_F(MeterSimLine, CommandsArriveInPiecesAndLineFeedsAreSkipped) {
    Start();
    // Without a CR this is no command yet, so nothing may come back.
    Send("?RD p");
    EXPECT_EQ(ReadFor(client, Settle), "");
    EXPECT_EQ(Ask("H\r\n"), "pH  7.02\r");
    EXPECT_EQ(Ask("?RD m\nV\r"), "mV  -123\r");
    EXPECT_EQ(ReadFor(client, Settle), "") << "the LF after a CR is no empty command";
    // The record keeps the line feeds. They are left out of the command, not out of what was
    // received.
    EXPECT_EQ(SimReceived(sim), "?RD pH\r\n?RD m\nV\r");
    EXPECT_EQ(SimQueries(sim), 2);
}

TEST_F(MeterSimLine, TheTerminalStaysUpAndRawWhileClientsComeAndGo) {
    Start();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Connect();
        termios line{};
        ASSERT_EQ(tcgetattr(client, &line), 0);
        // ECHO would feed the simulator its own replies, and ICANON would hold bytes back until a
        // line end that a CR alone is not.
        EXPECT_EQ(line.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ(line.c_oflag & OPOST, 0u);
        // ICRNL would turn the CR that ends a reply into a line feed, and IXON would take the flow
        // control bytes out of the stream.
        EXPECT_EQ(line.c_iflag & (ICRNL | IXON), 0u);
        // Rounds 0, 5, 10 and 15 ask for entries 0, 2, 1 and 0, so all three commands are used.
        // The other rounds open and close without asking.
        if (round % 5 == 0) {
            EXPECT_EQ(Ask(Defaults[round % 3].command), Defaults[round % 3].reply);
        }
    }
    Connect();
    EXPECT_EQ(Ask("?RD mV\r"), "mV  -123\r");
    pollfd state{client, POLLIN, 0};
    // poll reports a hang-up even when it is not asked for, so 0 rules out both a hang-up and
    // waiting bytes.
    EXPECT_EQ(poll(&state, 1, 0), 0) << "no hang-up, nothing stray";
}

TEST_F(MeterSimLine, ReplyOverrideAnswersEveryQueryUntilCleared) {
    SimConfig config;
    config.reply = "pH  x.yz\r";
    Start(config);
    EXPECT_EQ(Ask("?RD pH\r"), "pH  x.yz\r");
    EXPECT_EQ(Ask("?RD whatever\r"), "pH  x.yz\r");
    // The literal is broken after \x01 because the digits 1 and 2 would otherwise belong to the
    // hex escape.
    SimSetReply(sim, "\x01"
                     "12\r");
    EXPECT_EQ(Ask("?RD t\r"), "\x01"
                              "12\r");
    SimSetReply(sim, "");
    EXPECT_EQ(Ask("?RD t\r"), "t = 25 C\r");
}

TEST_F(MeterSimLine, SendReachesTheClientAtOnceWithoutAQuery) {
    Start();
    // The length is given because the text holds a NUL, at which a plain literal would end.
    const std::string bytes("\x18stray\0\xFF\n", 9);
    SimSend(sim, bytes);
    EXPECT_EQ(ReadBytes(client, bytes.size()), bytes);
    EXPECT_EQ(SimQueries(sim), 0);
}

TEST_F(MeterSimLine, DriftStaysNearTheValuesGivenInTheSameFormat) {
    SimConfig config;
    config.drift = true;
    Start(config);
    // The most that a value may stray, by channel: pH 6.97 to 7.07, -126 to -120 mV and 24 to 26
    // degrees.
    const double amplitude[] = {0.05, 3, 1};
    for (const Dialogue& d : Defaults) {
        SCOPED_TRACE(d.command);
        const std::string reply = Ask(d.command);
        // An equal length shows that the drifting value is padded like the steady one.
        EXPECT_EQ(reply.size(), std::strlen(d.reply));
        const std::optional<double> value = DriverValue(d.channel, reply);
        ASSERT_TRUE(value.has_value()) << reply;
        EXPECT_NEAR(*value, d.value, amplitude[d.channel]);
    }
}

TEST_F(MeterSimLine, SilentReadsButNeverAnswers) {
    SimConfig config;
    config.fault = SimFault::Silent;
    Start(config);
    // Sent without Ask, which would wait out its full second for a CR that does not come.
    Send("?RD pH\r");
    EXPECT_TRUE(Queried(1));
    EXPECT_EQ(ReadFor(client, Settle), "");
    EXPECT_EQ(SimReceived(sim), "?RD pH\r");
}

TEST_F(MeterSimLine, LateAnswersOnlyAfterItsDelay) {
    SimConfig config;
    config.fault = SimFault::Late;
    config.lateMs = 120;
    Start(config);
    // Taken before the command is sent, so the time measured cannot come out shorter than the
    // simulator's delay.
    const auto start = Clock::now();
    Send("?RD mV\r");
    // Silence for 80 of the 120 ms, which leaves 40 ms of margin before the reply is due.
    EXPECT_EQ(ReadFor(client, milliseconds(80)), "");
    EXPECT_EQ(ReadThroughCr(client), "mV  -123\r");
    EXPECT_GE(Millis(Clock::now() - start), 120);
}

TEST_F(MeterSimLine, NoCrSendsTheReplyWithoutItsEnd) {
    SimConfig config;
    config.fault = SimFault::NoCr;
    Start(config);
    Send("?RD pH\r");
    // Eight bytes are the whole reply without its CR. The read after it shows that the CR does not
    // come later either.
    EXPECT_EQ(ReadBytes(client, 8), "pH  7.02");
    EXPECT_EQ(ReadFor(client, Settle), "");
}

TEST_F(MeterSimLine, TrickleSpacesTheBytesOfTheReply) {
    SimConfig config;
    config.fault = SimFault::Trickle;
    config.trickleMs = 4;
    Start(config);
    const auto start = Clock::now();
    EXPECT_EQ(Ask("?RD pH\r"), "pH  7.02\r");
    // Nine bytes have eight gaps of 4 ms between them, so 32 ms at least.
    EXPECT_GE(Millis(Clock::now() - start), 8 * 4);
}

TEST_F(MeterSimLine, PacedSendsNoFasterThan9600Baud) {
    SimConfig config;
    config.paced = true;
    config.reply = std::string(47, '7') + "\r";
    Start(config);
    const auto start = Clock::now();
    EXPECT_EQ(Ask("?RD pH\r"), config.reply);
    // 48 bytes of 10 bits each at 9600 baud, the last one's wait not counted.
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // 9600 baud is 9.6 bits a millisecond, so 47 bytes of 10 bits take 48.96 ms. The time is kept
    // as a double because whole milliseconds would cut 48.96 to 48 and fail a correct run.
    EXPECT_GE(elapsedMs, 47 * 10 / 9.6);
}

TEST_F(MeterSimLine, NoiseHidesTheReplyAmongBytesTheDriverSkips) {
    SimConfig config;
    config.fault = SimFault::Noise;
    Start(config);
    for (const Dialogue& d : Defaults) {
        SCOPED_TRACE(d.command);
        const std::string noisy = Ask(d.command);
        std::string printable;
        for (const char c : noisy) {
            const auto byte = static_cast<unsigned char>(c);
            // BS and CAN are not skipped by the driver but edit its line, so as noise they would
            // spoil the reading.
            EXPECT_NE(byte, 8);
            EXPECT_NE(byte, 24);
            if ((byte >= 32 && byte <= 127) || byte == '\r')
                printable += c;
        }
        EXPECT_EQ(printable, d.reply);
        // n characters have n - 1 gaps with at least one noise byte in each, 2n - 1 in all. The pH
        // reply has 9 characters with its CR, so at least 17 bytes.
        EXPECT_GE(noisy.size(), 2 * printable.size() - 1) << "noise between the characters";
        EXPECT_EQ(DriverValue(d.channel, noisy), d.value);
    }
}

TEST_F(MeterSimLine, EchoSendsTheCommandBackBeforeTheReply) {
    SimConfig config;
    config.fault = SimFault::Echo;
    Start(config);
    Send("?RD pH\r");
    // Seven bytes of echo and nine of reply.
    const std::string bytes = ReadBytes(client, 16);
    EXPECT_EQ(bytes, "?RD pH\rpH  7.02\r");
    // The driver's line ends at the first CR and holds "?RD pH", which gives no number.
    EXPECT_EQ(DriverValue(0, bytes), std::nullopt) << "the echo is the line the driver reads";
}

TEST_F(MeterSimLine, OverlongRepliesStillGiveTheValueInTheFirstTenCharacters) {
    SimConfig config;
    config.fault = SimFault::Overlong;
    Start(config);
    for (const Dialogue& d : Defaults) {
        SCOPED_TRACE(d.command);
        const std::string reply = Ask(d.command);
        const std::string plain = std::string(d.reply, std::strlen(d.reply) - 1);
        EXPECT_EQ(reply.substr(0, plain.size()), plain);
        EXPECT_EQ(reply.back(), '\r');
        // Longer than the ten characters that the driver keeps and a CR, so the end of the reply
        // really is cut off.
        EXPECT_GT(reply.size(), 11u);
        EXPECT_EQ(DriverValue(d.channel, reply), d.value);
    }
}

TEST_F(MeterSimLine, StaleLineWaitsInTheQueueUntilFlushed) {
    SimConfig config;
    config.fault = SimFault::Stale;
    Start(config);
    // The right answer comes first and the stale line follows it, so the harm is done to the next
    // reading and not to this one.
    EXPECT_EQ(Ask("?RD pH\r"), "pH  7.02\r");
    Connect();
    const std::string stale = ReadThroughCr(client);
    EXPECT_EQ(stale, "99.99\r") << "kept while no client had the line open";
    EXPECT_EQ(DriverValue(0, stale), 99.99) << "a wrong reading if the driver did not flush";

    EXPECT_EQ(Ask("?RD t\r"), "t = 25 C\r");
    // Waits for the stale line of the reply just read. A flush before it arrived would drop
    // nothing, and the line would then come ahead of the next reply.
    ASSERT_TRUE(WaitReadable(client, Clock::now() + Settle));
    ASSERT_EQ(tcflush(client, TCIOFLUSH), 0);
    EXPECT_EQ(Ask("?RD mV\r"), "mV  -123\r") << "after a flush the reply comes first";
}

TEST_F(MeterSimLine, HangUpAfterTheQueriesItAnswers) {
    SimConfig config;
    config.fault = SimFault::HangUp;
    config.hangupAfter = 2;
    Start(config);
    EXPECT_EQ(Ask("?RD pH\r"), "pH  7.02\r");
    EXPECT_EQ(Ask("?RD t\r"), "t = 25 C\r");
    // Two queries are answered. The third is taken and counted, but the line closes in place of a
    // reply.
    Send("?RD mV\r");

    pollfd state{client, POLLIN, 0};
    ASSERT_EQ(poll(&state, 1, 1000), 1);
    EXPECT_TRUE(state.revents & POLLHUP);
    char byte;
    // Cleared so that the errno tested below can only come from this read.
    errno = 0;
    const ssize_t count = read(client, &byte, 1);
    // A read from a closed terminal may give end of file or EIO, and either one counts as a
    // hang-up.
    EXPECT_TRUE(count == 0 || (count < 0 && errno == EIO)) << count << " " << std::strerror(errno);
    EXPECT_EQ(SimQueries(sim), 3);

    const int again = OpenDevice(device);
    EXPECT_LT(again, 0) << "a later open of the hung-up device";
    if (again >= 0)
        close(again);
}

TEST_F(MeterSimLine, FaultChangesTakeEffectAtTheNextQuery) {
    Start();
    SimSetFault(sim, SimFault::Silent);
    Send("?RD pH\r");
    // The first query has to be taken while the fault is still Silent. Without this wait the
    // change below could reach the simulator first, and the query would be answered.
    ASSERT_TRUE(Queried(1));
    EXPECT_EQ(ReadFor(client, Settle), "");
    SimSetFault(sim, SimFault::None);
    EXPECT_EQ(Ask("?RD pH\r"), "pH  7.02\r");
}

TEST_F(MeterSimLine, FloodSendsEveryByteButCrWithoutEndAndAnswersNothing) {
    SimConfig config;
    config.fault = SimFault::Flood;
    Start(config);
    Send("?RD pH\r");
    ASSERT_TRUE(Queried(1));
    // Several times what the terminal holds: the flood goes on as it is read.
    constexpr std::size_t Wanted = 256 * 1024;
    // A limit of five seconds in place of one, because 256 KiB pass through the terminal in many
    // small reads.
    const std::string bytes = ReadBytes(client, Wanted, milliseconds(5000));
    EXPECT_EQ(bytes.size(), Wanted);
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << "a CR, so a line the driver would end";
    std::bitset<256> seen;
    for (const char c : bytes)
        seen.set(static_cast<unsigned char>(c));
    // All 256 byte values but the CR.
    EXPECT_EQ(seen.count(), 255u) << "every other byte value";

    const auto start = Clock::now();
    // No one reads any more at this point, so the terminal fills up and the simulator is held up
    // in its sending when it is told to stop.
    StopMeterSim(sim);
    // Keeps TearDown from stopping the same simulator again.
    sim = nullptr;
    EXPECT_LT(Millis(Clock::now() - start), 500) << "a flood that waits for room still stops at once";
}

TEST_F(MeterSimLine, PacedFloodSendsNoFasterThan9600Baud) {
    SimConfig config;
    config.fault = SimFault::Flood;
    config.paced = true;
    // Starts after the clock, because the flood begins with the simulator and not with a query.
    // Bytes sent before the client reads are then covered by the time measured.
    const auto start = Clock::now();
    Start(config);
    const std::string bytes = ReadFor(client, milliseconds(200));
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Ten bits a byte; the catch-up of one byte after a stall allowed for.
    EXPECT_LE(static_cast<double>(bytes.size()), elapsedMs * 9.6 / 10 + 2);
    // 960 bytes a second give 192 in 200 ms, and half of that is 96.
    EXPECT_GE(bytes.size(), 96u) << "half the line's speed at least";
}

TEST_F(MeterSimLine, FloodStartsAndStopsWhenTheFaultIsSet) {
    Start();
    SimSetFault(sim, SimFault::Flood);
    EXPECT_EQ(ReadBytes(client, 4096).size(), 4096u) << "without waiting for a query";
    SimSetFault(sim, SimFault::None);
    // Flushes after the fault is cleared. The other way round, new flood bytes could arrive
    // between the two calls and stand before the reply.
    ASSERT_EQ(tcflush(client, TCIFLUSH), 0);
    EXPECT_EQ(Ask("?RD pH\r"), "pH  7.02\r") << "no flood byte after the change";
}

TEST(MeterSimFlood, TheSameSeedGivesTheSameBytes) {
    // Starts and stops a simulator of its own for each seed, as the fixture holds just one. It
    // uses EXPECT and a return because ASSERT cannot leave a function that returns a value.
    const auto firstBytes = [](int seed) {
        SimConfig config;
        config.fault = SimFault::Flood;
        config.floodSeed = seed;
        std::string error;
        MeterSim* sim = StartMeterSim(config, &error);
        EXPECT_NE(sim, nullptr) << error;
        if (!sim)
            return std::string();
        const int client = OpenDevice(SimDevicePath(sim));
        const std::string bytes = ReadBytes(client, 4096);
        close(client);
        StopMeterSim(sim);
        return bytes;
    };
    const std::string first = firstBytes(5);
    // Without this check two empty results would count as the same bytes.
    EXPECT_EQ(first.size(), 4096u);
    EXPECT_EQ(firstBytes(5), first);
    EXPECT_NE(firstBytes(6), first);
}

TEST(MeterSimStop, StopsPromptlyInTheMiddleOfALateReply) {
    SimConfig config;
    config.fault = SimFault::Late;
    // Ten seconds, far beyond the half second allowed for the stop below, so a stop that waited
    // for the reply would show.
    config.lateMs = 10'000;
    std::string error;
    MeterSim* sim = StartMeterSim(config, &error);
    ASSERT_NE(sim, nullptr) << error;
    const std::string device = SimDevicePath(sim);
    const int client = OpenDevice(device);
    ASSERT_GE(client, 0);
    ASSERT_EQ(write(client, "?RD pH\r", 7), 7);
    const auto asked = Clock::now() + milliseconds(1000);
    // The stop must fall within the delay of a reply, so the query has to be taken first.
    while (SimQueries(sim) == 0 && Clock::now() < asked)
        std::this_thread::sleep_for(milliseconds(1));
    ASSERT_EQ(SimQueries(sim), 1);

    const auto start = Clock::now();
    StopMeterSim(sim);
    EXPECT_LT(Millis(Clock::now() - start), 500);
    pollfd state{client, POLLIN, 0};
    // Asks for POLLIN, but a hang-up wakes poll as well and is reported without being asked for.
    EXPECT_EQ(poll(&state, 1, 1000), 1);
    EXPECT_TRUE(state.revents & POLLHUP) << "the terminal is closed";
    close(client);
}

class MeterSimLink : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the name of the test keep runs side by side out of each other's
        // folders.
        folder =
            std::filesystem::temp_directory_path() / ("meter_sim_link_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        link = folder / "phm210";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::filesystem::path link;
};

TEST_F(MeterSimLink, PointsAtTheDeviceWhileRunningAndReplacesAStaleOne) {
    // A link whose target does not exist, like one left behind by a simulator that was not stopped
    // properly.
    std::filesystem::create_symlink("/dev/pts/nothing-here", link);
    SimConfig config;
    config.linkPath = link;
    std::string error;
    MeterSim* sim = StartMeterSim(config, &error);
    ASSERT_NE(sim, nullptr) << error;
    EXPECT_EQ(std::filesystem::read_symlink(link), SimDevicePath(sim));

    // Opens by way of the link, which shows that a client needs no other name for the device.
    const int client = OpenDevice(link);
    ASSERT_GE(client, 0);
    ASSERT_EQ(write(client, "?RD pH\r", 7), 7);
    EXPECT_EQ(ReadThroughCr(client), "pH  7.02\r");
    close(client);

    StopMeterSim(sim);
    // Looks at the link itself. A test for existence would follow it, and would also say no for a
    // link left behind that points at the closed device.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST_F(MeterSimLink, RefusesToReplaceSomethingThatIsNoLink) {
    // A directory stands for anything that is not a link: the start has to fail and leave it as it
    // was.
    std::filesystem::create_directory(link);
    SimConfig config;
    config.linkPath = link;
    std::string error;
    EXPECT_EQ(StartMeterSim(config, &error), nullptr);
    // The message names the path, so that the user can tell what is in the way.
    EXPECT_NE(error.find(link.string()), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(link));
}

} // namespace
