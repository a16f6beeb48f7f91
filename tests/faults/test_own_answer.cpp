// SPDX-License-Identifier: MIT
// A value returned is the meter's answer to the query just sent, whatever the
// meter's timing, the host's processes or its threads do; and a host can
// always exit. Through the built library, as a host meets it.
#include "device_probe.h"
#include "host_fixture.h"
#include "host_process.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the simulated meter answers on channels 0, 1 and 2.
constexpr double OwnValues[] = {7.02, -123, 25};

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class OwnAnswer : public HostTest {
  protected:
    // The longest of a few readings made alone.
    double ReadingAloneMs(int16_t channel) {
        double longest = 0;
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            driver.EAD(channel);
            longest = std::max(longest, MillisecondsSince(start));
        }
        return longest;
    }

    // Every call of every thread waits for the readings asked for before it
    // and no more: at most one reading of each other thread.
    void CheckTurns(int threads, int readingsEach) {
        const double aloneMs = ReadingAloneMs(1);
        // Room for a loaded machine: a scheduler's delays, not another thread's readings.
        const double boundMs = threads * aloneMs + 100;
        std::vector<double> longestMs(static_cast<size_t>(threads), 0);
        std::vector<std::thread> readers;
        for (int t = 0; t < threads; ++t)
            readers.emplace_back([&, t] {
                for (int i = 0; i < readingsEach; ++i) {
                    const auto start = Clock::now();
                    driver.EAD(1);
                    longestMs[static_cast<size_t>(t)] =
                        std::max(longestMs[static_cast<size_t>(t)], MillisecondsSince(start));
                }
            });
        for (std::thread& reader : readers)
            reader.join();
        for (int t = 0; t < threads; ++t)
            EXPECT_LE(longestMs[static_cast<size_t>(t)], boundMs)
                << "thread " << t << " waited for more than a turn of the others (one reading alone took " << aloneMs
                << " ms)";
    }
};

// Meters later than the limit by a little and by much, read back to back
// cycling the channels: each reply comes in the next reading's time.
TEST_P(OwnAnswer, LateMeterReadBackToBackGivesNoValueOrTheChannelsOwn) {
    Load();
    SimSetFault(meter, SimFault::Late);
    for (const int lateMs : {1050, 1100, 1250, 1500}) {
        SimSetTiming(meter, lateMs, false);
        for (int i = 0; i < 6; ++i) {
            const int16_t channel = static_cast<int16_t>(i % 3);
            const double value = driver.EAD(channel);
            EXPECT_TRUE(value == -777.0 || value == OwnValues[channel])
                << lateMs << " ms late: reading " << i << " of channel " << channel << " gave " << value;
        }
    }
}

// A stray line after each reply, still coming in at 9600 baud when the next
// reading empties the queues (a few byte times after the reply): its rest is
// never read as a reply.
TEST_P(OwnAnswer, StrayLineStillComingInIsWaitedOutBeforeTheQuery) {
    // Held open here, the terminal keeps what comes in between two readings,
    // as a port's queue does; a pseudo-terminal that nobody holds starts
    // empty at the next open, and the rest of a stray line that comes a
    // moment after that open cannot be told from a reply.
    const int keptOpen = open(SimDevicePath(meter).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(keptOpen, 0) << std::strerror(errno);
    Load();
    SimSetFault(meter, SimFault::Stale);
    SimSetTiming(meter, 0, true);
    for (int i = 0; i < 9; ++i) {
        const int16_t channel = static_cast<int16_t>(i % 3);
        EXPECT_EQ(driver.EAD(channel), OwnValues[channel]) << "reading " << i;
        // The next reading starts once the stray line is coming in, however
        // late a loaded machine runs the simulator: some of it waits in the
        // terminal's queue (the reading before may have read ahead the first
        // bytes), or the whole line is out.
        const int linesSoFar = 2 * i + 1;
        for (auto giveUp = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < giveUp;) {
            int queued = 0;
            ASSERT_EQ(ioctl(keptOpen, FIONREAD, &queued), 0) << std::strerror(errno);
            if (queued > 0 || SimSent(meter).lines > linesSoFar)
                break;
            std::this_thread::sleep_for(100us);
        }
    }
    close(keptOpen);
}

TEST_P(OwnAnswer, MeterBackFromSilenceGivesItsValueFromTheSecondReadingOn) {
    Load();
    SimSetFault(meter, SimFault::Silent);
    EXPECT_EQ(driver.EAD(1), -777.0);
    SimSetFault(meter, SimFault::None);
    // The first reply after the silence is taken for the late one.
    driver.EAD(1);
    EXPECT_EQ(driver.EAD(1), -123.0);
    EXPECT_EQ(driver.EAD(2), 25.0);
}

TEST_P(OwnAnswer, ForkedChildOpensThePortItselfAndFindsItHeldByItsParent) {
    Host host(GetParam().path);
    // The start-up holds the port until the first reading.
    host.Send("load");
    ASSERT_EQ(host.Answer(), "loaded");
    host.Send("fork 1");
    EXPECT_EQ(host.Answer(), "child -777");
    host.Send("read 1");
    EXPECT_EQ(host.NextReading().value, -123.0);
    EXPECT_EQ(NewlyReceived(), "?RD mV\r") << "the child's query reached the meter";
}

// A child forked while the start-up holds the port keeps no copy of its
// parent's device (the copy would hold the lock once the parent lets go) nor
// of its port table (a stale entry leaves each of its readings without
// value): once the parent has let go, the child's own open reads.
TEST_P(OwnAnswer, ForkedChildKeepsNothingOfItsParentsPortAndReadsOnceItIsFree) {
    Host host(GetParam().path);
    host.Send("load");
    ASSERT_EQ(host.Answer(), "loaded");
    host.Send("fork-held 1");
    long child = 0;
    ASSERT_EQ(std::sscanf(host.Answer().c_str(), "forked %ld", &child), 1);
    EXPECT_EQ(DescriptorsOn(meterPath, std::to_string(child)), 0) << "the child holds its parent's device";
    // The parent's first reading closes the port.
    host.Send("read 2");
    EXPECT_EQ(host.NextReading().value, 25.0);
    host.Send("child-reads");
    EXPECT_EQ(host.Answer(), "child -123");
    host.Send("read 0");
    EXPECT_EQ(host.NextReading().value, 7.02);
    EXPECT_EQ(NewlyReceived(), "?RD t\r?RD mV\r?RD pH\r");
}

TEST_P(OwnAnswer, HostExitsAtOnceWhileItsThreadIsReading) {
    SimSetFault(meter, SimFault::Silent);
    Host host(GetParam().path);
    host.Send("load");
    ASSERT_EQ(host.Answer(), "loaded");
    host.Send("exit-reading 0");
    EXPECT_EQ(host.Answer(), "exiting");
    // The reading has about 900 ms left; an exit that waits for it fails.
    EXPECT_TRUE(host.EndsWithin(500ms)) << "exit() waited for the reading thread";
}

TEST_P(OwnAnswer, NamesReadFromSeveralThreadsAreEachThreadsOwn) {
    Load();
    struct NameReader {
        decltype(driver.NEAD) function;
        int16_t channel;
        const char* name;
    };
    const NameReader readers[] = {
        {driver.NEAD, 0, "pH"}, {driver.NEAD, 1, "mV"}, {driver.NEA, 0, "pH*100"}, {driver.NEA, 2, "\260C*10"}};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const NameReader& reader : readers)
        threads.emplace_back([&wrong, reader] {
            for (int i = 0; i < 200'000; ++i)
                if (std::strcmp(reader.function(reader.channel), reader.name) != 0)
                    ++wrong;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0) << "a thread read another thread's name";
}

// Each thread its own cell: a value handed out by address stays the thread's
// own while another thread reads, and the other thread gets another address.
TEST_P(OwnAnswer, PeadCellOfEachThreadKeepsItsOwnValue) {
    Load();
    std::atomic<int> step{0};
    double* first = nullptr;
    double kept = 0;
    std::thread one([&] {
        first = driver.PEAD(0);
        step = 1;
        while (step != 2)
            std::this_thread::yield();
        kept = *first;
    });
    while (step != 1)
        std::this_thread::yield();
    const double* second = driver.PEAD(1);
    EXPECT_EQ(*second, -123.0);
    step = 2;
    one.join();
    EXPECT_NE(second, first);
    EXPECT_EQ(kept, 7.02) << "the other thread's reading changed this thread's value";
}

TEST_P(OwnAnswer, FourThreadsOnASilentMeterTakeTurns) {
    Load();
    SimSetFault(meter, SimFault::Silent);
    CheckTurns(4, 2);
}

TEST_P(OwnAnswer, SixteenThreadsOnAPromptMeterTakeTurns) {
    Load();
    CheckTurns(16, 50);
}

// The deliverables differ only in their port, which the host tests cover:
// one of them serves these slower scenes.
INSTANTIATE_TEST_SUITE_P(Deliverables, OwnAnswer, testing::Values(Acidcom2), DeliverableName);

} // namespace
