// SPDX-License-Identifier: MIT
// Peers that no meter would be: one that floods backspaces and never reads
// the bells they ask for, one that hangs up in the middle of its reply, and a
// host that reads from many threads at once. Through the real termios backend.
#include "ph_driver.h"
#include "pty_meter.h"
#include "serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A pseudo-terminal that the test itself plays the peer on. The slave side is
// opened by the driver only, so closing the master hangs the line up.
class PeerLine : public testing::Test {
  protected:
    void SetUp() override {
        for (PortEntry& entry : PortTable)
            entry = ClosedPort;
        for (OwedReply& owed : RepliesOwed)
            owed = OwedReply{};
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        char name[64];
        ASSERT_EQ(ttyname_r(slave, name, sizeof name), 0);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        // The master keeps the terminal alive; the driver opens the slave by name.
        close(slave);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        setenv("ACIDCOM_COM2", name, 1);
    }
    void TearDown() override {
        StopFlood();
        if (master >= 0)
            close(master);
        unsetenv("ACIDCOM_COM2");
    }

    // Backspaces as fast as the line takes them, in a thread, never reading.
    void StartFlood() {
        flooding = true;
        flood = std::thread([this] {
            const std::string backspaces(64, '\b');
            while (flooding) {
                pollfd ready{master, POLLOUT, 0};
                if (poll(&ready, 1, 5) == 1 && write(master, backspaces.data(), backspaces.size()) < 0 &&
                    errno != EAGAIN)
                    return;
            }
        });
    }
    void StopFlood() {
        flooding = false;
        if (flood.joinable())
            flood.join();
    }

    // Everything the driver sent that is still in the line; waits up to ms for
    // the end of a command line.
    std::string PeerReadsCommand(int ms) const {
        std::string got;
        const auto start = Clock::now();
        while (got.find('\r') == std::string::npos && MsSince(start) < ms) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 10) != 1)
                continue;
            char chunk[4096];
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n > 0)
                got.append(chunk, static_cast<size_t>(n));
        }
        return got;
    }

    void PeerWrites(const std::string& bytes) const {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int master = -1;
    std::atomic<bool> flooding{false};
    std::thread flood;
};

// Each backspace on an empty line asks for a bell; with nobody reading them,
// the bells fill the terminal's buffer and then the backend's queue.
TEST_F(PeerLine, BackspaceFloodWithAPeerThatNeverReadsEndsWithNoValueAtTheLimit) {
    StartFlood();
    const auto start = Clock::now();
    EXPECT_EQ(EAD(0), NoValue);
    const double ms = MsSince(start);
    StopFlood();
    EXPECT_GE(ms, ReadTimeoutMs - 1) << "ended before the limit";
    // Generous for a loaded machine: a reading that hangs runs for ever.
    EXPECT_LT(ms, ReadTimeoutMs + 500);
    EXPECT_FALSE(PortTable[1].Opened);

    // Once the peer reads again, the next reading gets its value.
    PeerReadsCommand(200); // the bells of the flood
    std::thread meter([this] {
        const std::string command = PeerReadsCommand(5000);
        if (command.find("?RD pH\r") != std::string::npos)
            PeerWrites("pH  7.02\r");
    });
    const double value = EAD(0);
    meter.join();
    EXPECT_EQ(value, 7.02);
}

struct HangUpCase {
    const char* name;
    std::string sent; // before the hang-up
};

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

class HangUpMidReply : public PeerLine, public testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpMidReply, GivesNoValueAtOnceNotTheFragment) {
    std::thread meter([this] {
        if (PeerReadsCommand(5000).find('\r') == std::string::npos)
            return;
        PeerWrites(GetParam().sent);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        close(master);
        master = -1;
    });
    const auto start = Clock::now();
    const double value = EAD(0);
    const double ms = MsSince(start);
    meter.join();
    EXPECT_EQ(value, NoValue);
    EXPECT_LT(ms, ReadTimeoutMs / 2) << "waited for the limit on a line that is gone";
    EXPECT_FALSE(PortTable[1].Opened);
}

INSTANTIATE_TEST_SUITE_P(Replies, HangUpMidReply,
                         testing::Values(HangUpCase{"HalfANumber", "pH  7."},
                                         HangUpCase{"AWholeNumberNoCr", "pH  7.02"}, HangUpCase{"Nothing", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A host with many threads: the readings take turns, and each gets the value
// of its own channel.
TEST_F(PtyMeter, ManyThreadsReadingMixedChannelsEachGetTheirOwnValue) {
    Start();
    constexpr int Threads = 8;
    constexpr int ReadingsEach = 12;
    std::atomic<int> wrong{0};
    std::atomic<int> done{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < Threads; ++t)
        hosts.emplace_back([&, t] {
            for (int i = 0; i < ReadingsEach; ++i) {
                const DefaultReply& expected = DefaultReplies[(t + i) % 3];
                const double value = (t + i) % 2 == 0 ? EAD(expected.channel) : *PEAD(expected.channel);
                if (value != expected.value)
                    ++wrong;
                ++done;
            }
        });
    for (std::thread& host : hosts)
        host.join();
    EXPECT_EQ(done, Threads * ReadingsEach);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(SimQueries(sim), Threads * ReadingsEach);
    EXPECT_FALSE(DriverHolds());
}

} // namespace
