// SPDX-License-Identifier: MIT
// What only a network device shows, beyond the contract of every device
// (test_comm_contract.cpp): a device server in Telnet mode reached raw, a
// server that has gone, host names and IPv6, and the open's failures and
// their bound.
#include "comm.h"
#include "comm_dialogue.h"
#include "device_server.h"
#include "meter_sim.h"
#include "net_device.h"
#include "net_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr uint16_t QueueSize = 100;

// Opens COM2 mapped to the URL.
int16_t OpenAt(const std::string& url) {
    setenv("ACIDCOM_COM2", url.c_str(), 1);
    const int16_t id = comm::OpenComm("COM2", QueueSize, QueueSize);
    unsetenv("ACIDCOM_COM2");
    return id;
}

class NetDevice : public testing::TestWithParam<ServerMode> {
  protected:
    void TearDown() override { comm::ReleaseAllDevices(); }

    std::string UrlOf(const std::string& host, uint16_t port) const {
        return std::string(SchemeOf(GetParam())) + "://" + host + ":" + std::to_string(port);
    }
};

std::string ModeName(const testing::TestParamInfo<ServerMode>& info) {
    return info.param == ServerMode::Raw ? "Raw" : "Rfc2217";
}

// A server in Telnet mode reached by a raw URL: its negotiation is no data,
// and the line is down with that cause, so that the user is told to use rfc2217://.
TEST(Ser2net, RawConnectionToATelnetServerIsDownWithThatCause) {
    std::string error;
    MeterSim* meter = StartMeterSim({}, &error);
    ASSERT_NE(meter, nullptr) << error;
    DeviceServer server;
    ASSERT_TRUE(StartDeviceServer(SimDevicePath(meter), ServerMode::Rfc2217, server, error)) << error;
    const int16_t id = OpenAt("socket://127.0.0.1:" + std::to_string(server.port));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Send(id, "?RD pH\r"));
    const Received received = ReadUntilCr(id);
    EXPECT_TRUE(received.lineDown);
    EXPECT_EQ(received.bytes, "");
    EXPECT_EQ(comm::GetCommDownCause(id), comm::DownTelnet);
    EXPECT_EQ(comm::CloseComm(id), 0);
    StopDeviceServer(server);
    StopMeterSim(meter);
}

// A host that leaves SIGPIPE as it is, writing to a device server that has
// gone: the write fails, and the host lives on.
TEST(NetSocket, WritingToAServerThatHasGoneRaisesNoSignal) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            _exit(2);
        const comm::NetAddress loopback{4, {127, 0, 0, 1}};
        int16_t failure = 0;
        const comm::SocketHandle socket = comm::ConnectSocket(loopback, ntohs(address.sin_port), 1000, failure);
        const int accepted = accept(listener, nullptr, nullptr);
        if (socket == comm::NoSocket || accepted < 0)
            _exit(3);
        close(accepted);
        const uint8_t command[] = "?RD pH\r";
        // The first write reaches a closed socket, whose reset makes every later one fail.
        int result = 0;
        for (int i = 0; i < 20 && result >= 0; ++i) {
            result = comm::SendBytes(socket, command, 7);
            usleep(10'000);
        }
        _exit(result < 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_P(NetDevice, HostNamesAndIpv6AddressesConnect) {
    // localhost may resolve to ::1 before 127.0.0.1; a peer on 127.0.0.1 only is found all the same.
    ScriptedPeer v4(PeerBehaviour::Reply, "pH  7.02\r");
    ASSERT_TRUE(v4.Listening());
    ScriptedPeer v6(PeerBehaviour::Reply, "mV  -123\r", true);
    struct {
        std::string url;
        const char* reply;
    } cases[] = {{UrlOf("localhost", v4.Port()), "pH  7.02\r"}, {UrlOf("[::1]", v6.Port()), "mV  -123\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.url.find("::1") != std::string::npos && !v6.Listening()) {
            std::printf("no IPv6 loopback here: %s not tried\n", c.url.c_str());
            continue;
        }
        const int16_t id = OpenAt(c.url.c_str());
        ASSERT_GE(id, 0);
        EXPECT_TRUE(Send(id, "?RD\r"));
        EXPECT_EQ(ReadUntilCr(id).bytes, c.reply);
        EXPECT_EQ(comm::CloseComm(id), 0);
    }
}

TEST_P(NetDevice, OpenFailsWithItsCauseWithinTheOpenLimit) {
    FullListener full;
    ASSERT_TRUE(full.Ready());
    const struct {
        std::string url;
        int16_t result;
        double atLeastMs;
        double atMostMs;
    } cases[] = {
        // At once: a refused connection, and names that no connection is tried for (bounds for a loaded machine).
        {UrlOf("127.0.0.1", UnusedPort()), comm::OpenNoSuchDevice, 0, 100},
        {UrlOf("127.0.0.1", 0), comm::OpenBadName, 0, 100},
        {std::string(SchemeOf(GetParam())) + "://127.0.0.1", comm::OpenBadName, 0, 100},
        {"tcp://127.0.0.1:4001", comm::OpenBadName, 0, 100},
        // A server that does not answer the connection at all.
        {UrlOf("127.0.0.1", full.Port()), comm::OpenFailed, comm::NetOpenLimitMs - 5, comm::NetOpenLimitMs + 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto start = Clock::now();
        EXPECT_EQ(OpenAt(c.url.c_str()), c.result);
        EXPECT_GE(MsSince(start), c.atLeastMs);
        EXPECT_LE(MsSince(start), c.atMostMs);
    }
}

// A server that closes a new connection before it has said anything (one
// still letting go of the client before) is connected to again within the
// open's bound and told again what it was told; one that closes every
// connection leaves the line down by then.
TEST_P(NetDevice, AServerThatClosesANewConnectionAtOnceIsConnectedToAgain) {
    ScriptedPeer once(PeerBehaviour::RefuseFirst, "pH  7.02\r");
    ASSERT_TRUE(once.Listening());
    int16_t id = OpenAt(UrlOf("127.0.0.1", once.Port()));
    ASSERT_GE(id, 0);
    const comm::DCB dcb{static_cast<uint8_t>(id), 9600, 8, 'N', 0};
    EXPECT_EQ(comm::SetCommState(&dcb), 0);
    EXPECT_TRUE(Send(id, "?RD pH\r"));
    EXPECT_EQ(ReadUntilCr(id).bytes, "pH  7.02\r");
    EXPECT_EQ(once.Connections(), 2);
    const std::string received = once.Received();
    EXPECT_EQ(received.substr(received.size() - 7), "?RD pH\r");
    EXPECT_EQ(comm::CloseComm(id), 0);

    ScriptedPeer never(PeerBehaviour::Refuse, "");
    ASSERT_TRUE(never.Listening());
    id = OpenAt(UrlOf("127.0.0.1", never.Port()));
    ASSERT_GE(id, 0);
    EXPECT_TRUE(Send(id, "?RD pH\r"));
    const auto start = Clock::now();
    EXPECT_TRUE(ReadUntilCr(id).lineDown);
    EXPECT_LT(MsSince(start), comm::NetOpenLimitMs);
    EXPECT_LE(never.Connections(), 5) << "connected to again without end";
    EXPECT_EQ(comm::CloseComm(id), 0);
}

// A server that takes nothing: the system's buffers fill, then the bytes
// waiting to be sent; the line is down at the line input's deadline.
TEST_P(NetDevice, AServerThatTakesNothingBringsTheLineDownAtTheDeadline) {
    ScriptedPeer deaf(PeerBehaviour::Deaf, "");
    ASSERT_TRUE(deaf.Listening());
    const int16_t id = OpenAt(UrlOf("127.0.0.1", deaf.Port()));
    ASSERT_GE(id, 0);
    comm::SetCommDeadline(id, comm::GetTickCount(), 300);
    comm::COMSTAT stat{};
    int16_t status = 0;
    size_t handed = 0;
    const auto start = Clock::now();
    do {
        if (stat.cbOutQue < QueueSize && comm::TransmitCommChar(id, 'z') == 0)
            ++handed;
    } while ((status = comm::GetCommError(id, &stat)) == 0 && MsSince(start) < 10'000.0);
    EXPECT_EQ(status, comm::LineDown);
    EXPECT_GT(handed, size_t{QueueSize}) << "the system took the first bytes";
    EXPECT_LT(MsSince(start), 5'000.0);
    EXPECT_NE(comm::TransmitCommChar(id, 'z'), 0);
}

INSTANTIATE_TEST_SUITE_P(Scripted, NetDevice, testing::Values(ServerMode::Raw, ServerMode::Rfc2217), ModeName);

} // namespace
