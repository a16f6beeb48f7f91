// SPDX-License-Identifier: MIT
// Readings through ACIDCOM2.so, loaded with dlopen as a host loads it, with
// COM2 mapped to a device server on the network: ser2net on 127.0.0.1
// serving the simulated meter (raw and RFC 2217), and scripted peers for the
// servers that fail. Each test runs in a process of its own.
#include "child_process.h"
#include "device_server.h"
#include "driver_library.h"
#include "meter_sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double LimitMs = 1000;
// What a failing server may add to a reading beyond its time limit.
constexpr double AllowanceMs = 50;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ModeName(const testing::TestParamInfo<ServerMode>& info) {
    return info.param == ServerMode::Raw ? "Raw" : "Rfc2217";
}

std::string UrlOf(ServerMode mode, const std::string& host, uint16_t port) {
    return std::string(SchemeOf(mode)) + "://" + host + ":" + std::to_string(port);
}

class NetReading : public testing::TestWithParam<ServerMode> {
  protected:
    void TearDown() override {
        UnloadDriverLibrary(driver);
        StopDeviceServer(server);
        if (meter)
            StopMeterSim(meter);
    }

    // Points COM2 at the URL and loads the library, whose start-up opens the port.
    void Load(const std::string& url) {
        setenv("ACIDCOM_COM2", url.c_str(), 1);
        std::string error;
        ASSERT_TRUE(LoadDriverLibrary(ACIDCOM2_PATH, driver, error)) << error;
    }

    void ServeMeter(const SimConfig& config) {
        std::string error;
        meter = StartMeterSim(config, &error);
        ASSERT_NE(meter, nullptr) << error;
        ASSERT_TRUE(StartDeviceServer(SimDevicePath(meter), GetParam(), server, error)) << error;
        Load(UrlOf(GetParam(), "127.0.0.1", server.port));
    }

    MeterSim* meter = nullptr;
    DeviceServer server;
    DriverLibrary driver;
};

TEST_P(NetReading, EachChannelInEachForm) {
    ServeMeter({});
    const struct {
        int16_t channel;
        double reading;
        int32_t scaled;
    } cases[] = {{0, 7.02, 702}, {1, -123.0, -123}, {2, 25.0, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(driver.EAD(c.channel), c.reading);
        EXPECT_EQ(driver.EA(c.channel), c.scaled);
        EXPECT_EQ(*driver.PEAD(c.channel), c.reading);
    }
    // Each reading's command reached the meter as it is, nothing else.
    std::string commands;
    for (const char* command : {"?RD pH\r", "?RD mV\r", "?RD t\r"})
        commands += std::string(command) + command + command;
    EXPECT_EQ(SimReceived(meter), commands);
}

// A program that the host starts while the start-up's connection is open
// (posix_spawn runs no fork handler) does not inherit the socket.
TEST_P(NetReading, ProgramStartedWhileTheConnectionIsOpenDoesNotInheritIt) {
    ServeMeter({});
    const std::string descriptors = DescriptorsOfAProgramStartedNow();
    ASSERT_NE(descriptors, "");
    EXPECT_EQ(descriptors.find("socket:"), std::string::npos) << descriptors;
    EXPECT_EQ(driver.EAD(1), -123.0);
}

TEST_P(NetReading, DataByte255InAReplyLeavesTheReadingWhole) {
    // The line keeps printable bytes only: the 255s drop out and the number stays where the reading cuts it.
    ServeMeter({.reply = "pH \xff 7.02\xff\r"});
    EXPECT_EQ(driver.EAD(0), 7.02);
    EXPECT_EQ(driver.EA(0), 702);
}

struct FailingServer {
    const char* name;
    double atLeastMs; // of the reading
    double atMostMs;
};

TEST_P(NetReading, EveryFailingServerGivesNoValueWithinTheLimit) {
    // Each server is set up afresh for its case, and the library loaded again.
    const FailingServer cases[] = {
        {"down", 0, AllowanceMs},
        {"accepts_and_never_answers", LimitMs, LimitMs + AllowanceMs},
        {"closes_mid_reply", 0, AllowanceMs},
        {"never_accepts", LimitMs - 5, LimitMs + AllowanceMs},
    };
    for (const FailingServer& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string which = c.name;
        std::unique_ptr<ScriptedPeer> peer;
        std::unique_ptr<FullListener> full;
        uint16_t port = 0;
        if (which == "down") {
            port = UnusedPort();
        } else if (which == "never_accepts") {
            full = std::make_unique<FullListener>();
            ASSERT_TRUE(full->Ready());
            port = full->Port();
        } else {
            peer = std::make_unique<ScriptedPeer>(
                which == "closes_mid_reply" ? PeerBehaviour::CloseMidway : PeerBehaviour::Silent, "pH  7.02\r");
            ASSERT_TRUE(peer->Listening());
            port = peer->Port();
        }
        Load(UrlOf(GetParam(), "127.0.0.1", port));
        const auto start = Clock::now();
        EXPECT_EQ(driver.EAD(0), -777.0);
        const double elapsed = MsSince(start);
        EXPECT_GE(elapsed, c.atLeastMs);
        EXPECT_LE(elapsed, c.atMostMs);
        if (peer) {
            EXPECT_NE(peer->Received().find("?RD pH\r"), std::string::npos) << peer->Received();
        }
        UnloadDriverLibrary(driver);
    }
}

TEST_P(NetReading, BadUrlGivesNoValueAtOnce) {
    for (const std::string& url :
         {std::string(SchemeOf(GetParam())) + "://lab-box", std::string("tcp://lab-box:4001")}) {
        SCOPED_TRACE(url);
        Load(url);
        const auto start = Clock::now();
        EXPECT_EQ(driver.EAD(1), -777.0);
        EXPECT_LE(MsSince(start), AllowanceMs);
        UnloadDriverLibrary(driver);
    }
}

// ser2net in Telnet mode reached by socket://, as a slip between the network guide's
// two URL forms makes it: its greeting must not shift the cut of any reply.
TEST_P(NetReading, TelnetServerReachedRawGivesNoValueOnEveryChannel) {
    if (GetParam() != ServerMode::Rfc2217)
        GTEST_SKIP() << "a raw server speaks no Telnet";
    std::string error;
    meter = StartMeterSim(SimConfig{}, &error);
    ASSERT_NE(meter, nullptr) << error;
    ASSERT_TRUE(StartDeviceServer(SimDevicePath(meter), ServerMode::Rfc2217, server, error)) << error;
    Load(UrlOf(ServerMode::Raw, "127.0.0.1", server.port));
    for (int16_t channel = 0; channel < 3; ++channel)
        EXPECT_EQ(driver.EAD(channel), -777.0) << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P(Ser2net, NetReading, testing::Values(ServerMode::Raw, ServerMode::Rfc2217), ModeName);

} // namespace
