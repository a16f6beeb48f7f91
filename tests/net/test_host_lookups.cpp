// SPDX-License-Identifier: MIT
// The host names of network devices, against a resolver that the test
// scripts in the system's own calls: a name looked up once and its addresses
// kept, looked up again after they failed, every address tried, and a name
// server slower than the open's bound, whose answer the next open takes.
// Through the real backend's open, at a scripted peer on 127.0.0.1.
#include "comm.h"
#include "comm_dialogue.h"
#include "device_server.h"
#include "known_hosts.h"
#include "net_device.h"
#include "scripted_resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr uint16_t QueueSize = 100;
// Where nothing listens: the peers listen on 127.0.0.1 alone, so a connection here is refused.
const char* const Refusing = "127.0.0.2";
const char* const Listening = "127.0.0.1";
// What a loaded machine may add to a bound.
constexpr double AllowanceMs = 150;

class HostLookups : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(peer.Listening()); }
    void TearDown() override {
        for (int port = 3; port <= 4; ++port)
            comm::SetCommDevice(port, nullptr);
        comm::ReleaseAllDevices();
    }

    // Opens the port at the name and the peer's port, and closes it again. The open's result.
    int16_t OpenAndClose(int port, const std::string& name) {
        const std::string com = "COM" + std::to_string(port);
        comm::SetCommDevice(port, ("socket://" + name + ":" + std::to_string(peer.Port())).c_str());
        const int16_t id = comm::OpenComm(com.c_str(), QueueSize, QueueSize);
        if (id >= 0) {
            EXPECT_TRUE(Send(id, "?RD pH\r"));
            EXPECT_EQ(ReadUntilCr(id).bytes, "pH  7.02\r");
            EXPECT_EQ(comm::CloseComm(id), 0);
        }
        return id < 0 ? id : 0;
    }

    ScriptedPeer peer{PeerBehaviour::Reply, "pH  7.02\r"};
};

TEST_F(HostLookups, NameIsLookedUpOnceAndEachOfItsAddressesTried) {
    ScriptName("two-addresses.test", {Refusing, Listening}, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(OpenAndClose(3, "two-addresses.test"), 0) << "open " << i;
    EXPECT_EQ(LookupsOf("two-addresses.test"), 1);
    EXPECT_EQ(peer.Connections(), 3);
}

TEST_F(HostLookups, AddressesThatFailedAreLookedUpAgain) {
    ScriptName("moved.test", {Refusing}, 0);
    EXPECT_EQ(OpenAndClose(3, "moved.test"), comm::OpenNoSuchDevice);
    // The server moved; the name server knows.
    ScriptName("moved.test", {Listening}, 0);
    EXPECT_EQ(OpenAndClose(3, "moved.test"), 0);
    EXPECT_EQ(LookupsOf("moved.test"), 1);
}

TEST_F(HostLookups, UnknownNameIsAskedAgainAtEachOpen) {
    ScriptName("unknown.test", {}, 0);
    EXPECT_EQ(OpenAndClose(3, "unknown.test"), comm::OpenNoSuchDevice);
    EXPECT_EQ(OpenAndClose(3, "unknown.test"), comm::OpenNoSuchDevice);
    EXPECT_EQ(LookupsOf("unknown.test"), 2);
    EXPECT_FALSE(comm::HostLookupRanLate("unknown.test"));
}

// A name server that answers after 1.5 s: the first open gives up at its
// bound, the next one waits for the same lookup and connects, and the
// answer is kept.
TEST_F(HostLookups, LookupThatAnswersLateServesTheNextOpen) {
    ScriptName("slow-dns.test", {Listening}, 1500);
    const auto start = Clock::now();
    EXPECT_EQ(OpenAndClose(3, "slow-dns.test"), comm::OpenFailed);
    EXPECT_GE(MsSince(start), comm::NetOpenLimitMs - 5);
    EXPECT_LE(MsSince(start), comm::NetOpenLimitMs + AllowanceMs);
    EXPECT_TRUE(comm::HostLookupRanLate("slow-dns.test"));
    EXPECT_EQ(OpenAndClose(3, "slow-dns.test"), 0);
    EXPECT_LE(MsSince(start), 1500 + AllowanceMs) << "the second open did not take the first one's lookup";
    EXPECT_FALSE(comm::HostLookupRanLate("slow-dns.test"));
    EXPECT_EQ(OpenAndClose(3, "slow-dns.test"), 0);
    EXPECT_EQ(LookupsOf("slow-dns.test"), 1);
}

// The answer came while no one waited: the next open takes it at once.
TEST_F(HostLookups, AnswerThatCameBetweenTwoOpensIsTakenAtOnce) {
    ScriptName("late-answer.test", {Listening}, 1200);
    EXPECT_EQ(OpenAndClose(3, "late-answer.test"), comm::OpenFailed);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto start = Clock::now();
    EXPECT_EQ(OpenAndClose(3, "late-answer.test"), 0);
    EXPECT_LE(MsSince(start), AllowanceMs);
    EXPECT_EQ(LookupsOf("late-answer.test"), 1);
}

// Two devices at one host, opened at once while the name server is slow:
// one lookup serves both.
TEST_F(HostLookups, OpensOfTwoDevicesAtOnceShareOneLookup) {
    ScriptName("shared.test", {Listening}, 300);
    int16_t results[2] = {1, 1};
    std::thread other([&] { results[1] = OpenAndClose(4, "shared.test"); });
    results[0] = OpenAndClose(3, "shared.test");
    other.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(LookupsOf("shared.test"), 1);
}

} // namespace
