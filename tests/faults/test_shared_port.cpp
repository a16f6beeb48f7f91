// SPDX-License-Identifier: MIT
// Two host processes, each with the deliverable loaded, reading the one
// port: the backend's lock lets one have it, and neither may spoil the
// other's reading.
#include "host_fixture.h"
#include "host_process.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Much less than the 1000 ms a reading may wait for its reply.
constexpr double AtOnceMs = 300;

// True when the bytes are whole commands of the two channels, one after the other.
bool WholeCommands(std::string_view bytes) {
    while (bytes.starts_with("?RD pH\r") || bytes.starts_with("?RD mV\r"))
        bytes.remove_prefix(7);
    return bytes.empty();
}

// Our choice: one library state per process. The start-up's port is held by
// its process until its first reading, and the other host is refused at once.
class SharedPort : public HostTest {
  protected:
    // Both hosts load; the first one's start-up takes the port, the second
    // one's finds it taken.
    void LoadBoth(Host& first, Host& second) {
        first.Send("load");
        ASSERT_EQ(first.Answer(), "loaded");
        second.Send("load");
        ASSERT_EQ(second.Answer(), "loaded");
    }

    bool QueryArrived(int query) {
        const auto giveUp = std::chrono::steady_clock::now() + 2s;
        while (SimQueries(meter) < query && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        return SimQueries(meter) >= query;
    }

    // The holder's command reaches the silent meter, so it holds the port and
    // waits; only once the other host has tried does the test answer it.
    void Overlap(Host& holder, Host& other, int16_t channel, const std::string& reply, double value) {
        const int query = SimQueries(meter) + 1;
        holder.Send("read " + std::to_string(channel));
        ASSERT_TRUE(QueryArrived(query));
        other.Send("read 2");
        const Reading refused = other.NextReading();
        EXPECT_EQ(refused.value, -777.0);
        EXPECT_LT(refused.ms, AtOnceMs);
        EXPECT_EQ(SimQueries(meter), query) << "the refused host sent a command";
        SimSend(meter, reply);
        EXPECT_EQ(holder.NextReading().value, value);
    }
};

TEST_P(SharedPort, WhileOneHostReadsTheOtherGetsNoValueAtOnce) {
    Host first(GetParam().path), second(GetParam().path);
    LoadBoth(first, second);
    SimSetFault(meter, SimFault::Silent);
    Overlap(first, second, 0, "pH  7.02\r", 7.02);
    // The port is free between readings, so the roles can swap.
    Overlap(second, first, 1, "mV  -123\r", -123.0);
    EXPECT_EQ(NewlyReceived(), "?RD pH\r?RD mV\r");
    EXPECT_TRUE(PortFree());
}

// Both hosts read at the same time, each its own channel: each reading is the
// host's own value or refused at once, every command the meter got was
// answered to the host that sent it, and no two commands ran into each other.
// The pause between readings gives the other host its turns: without one the
// host that has the port takes it back before the other can.
TEST_P(SharedPort, ReadingAtTheSameTimeNeitherSpoilsTheOther) {
    constexpr int Count = 300;
    const std::string countAndPause = " " + std::to_string(Count) + " 1";
    Host first(GetParam().path), second(GetParam().path);
    LoadBoth(first, second);
    first.Send("read 0" + countAndPause);
    second.Send("read 1" + countAndPause);
    int answered = 0;
    for (const auto& [host, value] : {std::pair<Host*, double>{&first, 7.02}, {&second, -123.0}}) {
        int right = 0;
        for (int i = 0; i < Count; ++i) {
            const Reading reading = host->NextReading();
            if (reading.value == value) {
                ++right;
                continue;
            }
            EXPECT_EQ(reading.value, -777.0) << "reading " << i << " of the host reading " << value;
            EXPECT_LT(reading.ms, AtOnceMs) << "reading " << i << " of the host reading " << value;
        }
        EXPECT_GT(right, 0) << "the host reading " << value << " never had the port";
        answered += right;
    }
    EXPECT_EQ(SimQueries(meter), answered);
    EXPECT_TRUE(WholeCommands(NewlyReceived()));
    EXPECT_TRUE(PortFree());
}

INSTANTIATE_TEST_SUITE_P(Deliverables, SharedPort, testing::Values(Acidcom2, Acidcom1), DeliverableName);

} // namespace
