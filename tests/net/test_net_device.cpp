// The network device's calls against a real device server: ser2net on
// 127.0.0.1 serving the simulated meter's pseudo-terminal, raw and with
// RFC 2217; and scripted peers for the faults of a server.
#include "comm.h"
#include "device_server.h"
#include "meter_sim.h"
#include "net_device.h"
#include "net_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using comm::LineDown;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr uint16_t QueueSize = 100;
constexpr uint32_t LimitMs = 1000;

// Opens COM2 mapped to the URL.
int16_t OpenAt(const std::string& url) {
    setenv("ACIDCOM_COM2", url.c_str(), 1);
    const int16_t id = comm::OpenComm("COM2", QueueSize, QueueSize);
    unsetenv("ACIDCOM_COM2");
    return id;
}

// Hands the bytes over as the serial unit does: a status check, then the byte.
bool Send(int16_t id, const std::string& bytes) {
    for (const char byte : bytes) {
        comm::COMSTAT stat{};
        if (comm::GetCommError(id, &stat) != 0 || comm::TransmitCommChar(id, byte) != 0)
            return false;
    }
    return true;
}

struct Received {
    std::string bytes;
    bool lineDown = false;
};

// Takes bytes until a CR, the line going down, or the end of the limit.
Received ReadUntilCr(int16_t id, uint32_t limitMs = LimitMs) {
    Received received;
    const uint32_t start = comm::GetTickCount();
    comm::SetCommDeadline(id, start, limitMs);
    while (comm::GetTickCount() - start <= limitMs) {
        comm::COMSTAT stat{};
        const int16_t status = comm::GetCommError(id, &stat);
        if (status == LineDown) {
            received.lineDown = true;
            break;
        }
        char byte = 0;
        if (status == 0 && stat.cbInQue > 0 && comm::ReadComm(id, &byte, 1) == 1) {
            received.bytes += byte;
            if (byte == '\r')
                break;
        }
    }
    comm::ClearCommDeadline(id);
    return received;
}

comm::DCB Settings(int16_t id, uint32_t baud, uint8_t bits, char parity, uint8_t stop) {
    return comm::DCB{static_cast<uint8_t>(id), baud, bits, parity, stop};
}

class NetDevice : public testing::TestWithParam<ServerMode> {
  protected:
    void SetUp() override { StartMeter({}); }

    void StartMeter(const SimConfig& config) {
        TearDown();
        std::string error;
        meter = StartMeterSim(config, &error);
        ASSERT_NE(meter, nullptr) << error;
        ASSERT_TRUE(StartDeviceServer(SimDevicePath(meter), GetParam(), server, error)) << error;
    }

    void TearDown() override {
        comm::ReleaseAllDevices();
        StopDeviceServer(server);
        if (meter)
            StopMeterSim(meter);
        meter = nullptr;
    }

    std::string Url() const {
        return std::string(SchemeOf(GetParam())) + "://127.0.0.1:" + std::to_string(server.port);
    }

    // One reading's dialogue: open, 9600 8N1, both queues flushed, the command, the reply line, close.
    Received Reading(const std::string& command) {
        const int16_t id = OpenAt(Url().c_str());
        EXPECT_GE(id, 0);
        const comm::DCB dcb = Settings(id, 9600, 8, 'N', 0);
        EXPECT_EQ(comm::SetCommState(&dcb), 0);
        EXPECT_EQ(comm::FlushComm(id, 1), 0);
        EXPECT_EQ(comm::FlushComm(id, 0), 0);
        EXPECT_TRUE(Send(id, command));
        const Received received = ReadUntilCr(id);
        EXPECT_EQ(comm::CloseComm(id), 0);
        return received;
    }

    MeterSim* meter = nullptr;
    DeviceServer server;
};

std::string ModeName(const testing::TestParamInfo<ServerMode>& info) {
    return info.param == ServerMode::Raw ? "Raw" : "Rfc2217";
}

TEST_P(NetDevice, EachChannelGetsItsReplyAndTheMeterOnlyItsCommands) {
    std::string sent;
    for (const char* command : {"?RD pH", "?RD mV", "?RD t"}) {
        SCOPED_TRACE(command);
        const Received received = Reading(std::string(command) + "\r");
        EXPECT_FALSE(received.lineDown);
        EXPECT_EQ(received.bytes, FormatReply(command, 7.02, -123, 25));
        sent += std::string(command) + "\r";
    }
    // No Telnet byte reaches the meter, and a CR goes alone (no CR NUL).
    EXPECT_EQ(SimReceived(meter), sent);
}

TEST_P(NetDevice, DataByte255PassesBothWaysAsOneByte) {
    const std::string reply = "\xff"
                              "pH \xff\xff 7.02\r";
    StartMeter({.reply = reply});
    const Received received = Reading("?RD\xff pH\r");
    EXPECT_EQ(received.bytes, reply);
    EXPECT_EQ(SimReceived(meter), "?RD\xff pH\r");
}

// The line settings that the device server gave the meter's line, once they
// are as wanted or the wait is over. A pseudo-terminal keeps the baud rate and
// the stop bits; it shows 8 data bits without parity whatever it is told.
termios LineOnceSet(const std::string& device, speed_t speed, tcflag_t stopBits) {
    termios line{};
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const auto end = Clock::now() + std::chrono::seconds(2);
    do {
        tcgetattr(fd, &line);
        if (cfgetospeed(&line) == speed && (line.c_cflag & CSTOPB) == stopBits)
            break;
        poll(nullptr, 0, 5);
    } while (Clock::now() < end);
    close(fd);
    return line;
}

TEST_P(NetDevice, LineSettingsReachTheMetersLineOverRfc2217Only) {
    const struct {
        uint32_t baud;
        uint8_t bits;
        char parity;
        uint8_t stop;
        speed_t speed;
        tcflag_t stopBits;
    } cases[] = {
        {4800, 7, 'E', 2, B4800, CSTOPB},
        {19200, 8, 'O', 0, B19200, 0},
        {1200, 8, 'N', 2, B1200, CSTOPB},
        {115200, 6, 'N', 0, B115200, 0},
    };
    const bool telnet = GetParam() == ServerMode::Rfc2217;
    const std::string device = SimDevicePath(meter);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        const int16_t id = OpenAt(Url().c_str());
        ASSERT_GE(id, 0);
        const comm::DCB dcb = Settings(id, c.baud, c.bits, c.parity, c.stop);
        EXPECT_EQ(comm::SetCommState(&dcb), 0);
        // Emptying the transmit queue keeps the requests already made.
        EXPECT_EQ(comm::FlushComm(id, 0), 0);
        // A dialogue after the settings: the server has taken them by the reply.
        EXPECT_TRUE(Send(id, "?RD pH\r"));
        EXPECT_EQ(ReadUntilCr(id).bytes, FormatReply("?RD pH", 7.02, -123, 25));
        const speed_t speed = telnet ? c.speed : B9600;
        const tcflag_t stopBits = telnet ? c.stopBits : 0;
        const termios line = LineOnceSet(device, speed, stopBits);
        EXPECT_EQ(cfgetospeed(&line), speed);
        EXPECT_EQ(line.c_cflag & CSTOPB, stopBits);
        EXPECT_EQ(comm::CloseComm(id), 0);
    }
}

TEST_P(NetDevice, FlushOfTheReceiveQueueDropsWhatArrived) {
    const int16_t id = OpenAt(Url().c_str());
    ASSERT_GE(id, 0);
    EXPECT_TRUE(Send(id, "?RD mV\r"));
    // The first check under the deadline sends the command and waits for the reply.
    comm::SetCommDeadline(id, comm::GetTickCount(), LimitMs);
    comm::COMSTAT stat{};
    ASSERT_EQ(comm::GetCommError(id, &stat), 0);
    ASSERT_GT(stat.cbInQue, 0);
    // More comes that only the system holds yet; the flush drops both.
    SimSend(meter, "stale bytes");
    poll(nullptr, 0, 50);
    EXPECT_EQ(comm::FlushComm(id, 1), 0);
    char byte = 0;
    EXPECT_EQ(comm::ReadComm(id, &byte, 1), 0);
    EXPECT_EQ(comm::GetCommError(id, &stat), 0);
    EXPECT_EQ(stat.cbInQue, 0);
}

// A server in Telnet mode reached by a raw URL: its negotiation is no data,
// and the line is down with that cause, so that the user is told to use rfc2217://.
TEST_P(NetDevice, RawConnectionToATelnetServerIsDownWithThatCause) {
    if (GetParam() != ServerMode::Rfc2217)
        GTEST_SKIP() << "a raw server sends no negotiation";
    const std::string url = "socket://127.0.0.1:" + std::to_string(server.port);
    const int16_t id = OpenAt(url.c_str());
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Send(id, "?RD pH\r"));
    const Received received = ReadUntilCr(id);
    EXPECT_TRUE(received.lineDown);
    EXPECT_EQ(received.bytes, "");
    EXPECT_EQ(comm::GetCommDownCause(id), comm::DownTelnet);
    EXPECT_EQ(comm::CloseComm(id), 0);
}

INSTANTIATE_TEST_SUITE_P(Ser2net, NetDevice, testing::Values(ServerMode::Raw, ServerMode::Rfc2217), ModeName);

class NetPeer : public testing::TestWithParam<ServerMode> {
  protected:
    void TearDown() override { comm::ReleaseAllDevices(); }

    std::string UrlOf(const std::string& host, uint16_t port) const {
        return std::string(SchemeOf(GetParam())) + "://" + host + ":" + std::to_string(port);
    }
};

TEST_P(NetPeer, ServerClosingMidReplyBringsTheLineDownAtOnce) {
    ScriptedPeer peer(PeerBehaviour::CloseMidway, "pH  7.02\r");
    ASSERT_TRUE(peer.Listening());
    const int16_t id = OpenAt(UrlOf("127.0.0.1", peer.Port()).c_str());
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Send(id, "?RD pH\r"));
    const auto start = Clock::now();
    const Received received = ReadUntilCr(id);
    EXPECT_LT(MsSince(start), 500);
    EXPECT_TRUE(received.lineDown);
    EXPECT_EQ(received.bytes, "pH  ");
    char byte = 0;
    EXPECT_EQ(comm::ReadComm(id, &byte, 1), -1);
    EXPECT_EQ(comm::TransmitCommChar(id, 'x'), -1);
    EXPECT_EQ(comm::CloseComm(id), 0);
}

TEST_P(NetPeer, SilentServerEndsTheLineAtTheDeadlineWithoutSpinning) {
    ScriptedPeer peer(PeerBehaviour::Silent, "");
    ASSERT_TRUE(peer.Listening());
    const int16_t id = OpenAt(UrlOf("127.0.0.1", peer.Port()).c_str());
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Send(id, "?RD pH\r"));
    constexpr uint32_t Limit = 300;
    const uint32_t start = comm::GetTickCount();
    comm::SetCommDeadline(id, start, Limit);
    int checks = 0;
    while (comm::GetTickCount() - start <= Limit) {
        comm::COMSTAT stat{};
        ASSERT_EQ(comm::GetCommError(id, &stat), 0);
        ASSERT_EQ(stat.cbInQue, 0);
        ++checks;
    }
    const uint32_t elapsed = comm::GetTickCount() - start;
    EXPECT_LE(elapsed, Limit + 20);
    // One check to send the command, one that waits to the end tick, and the one after.
    EXPECT_LE(checks, 4);
    const std::string received = peer.Received();
    EXPECT_TRUE(received.size() >= 7 && received.compare(received.size() - 7, 7, "?RD pH\r") == 0) << received;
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

TEST_P(NetPeer, HostNamesAndIpv6AddressesConnect) {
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

TEST_P(NetPeer, OpenFailsWithItsCauseWithinTheOpenLimit) {
    FullListener full;
    ASSERT_TRUE(full.Ready());
    const struct {
        std::string url;
        int16_t result;
        double atLeastMs;
        double atMostMs;
    } cases[] = {
        {UrlOf("127.0.0.1", UnusedPort()), comm::OpenNoSuchDevice, 0, 100},
        {UrlOf("127.0.0.1", 0), comm::OpenBadName, 0, 10},
        {std::string(SchemeOf(GetParam())) + "://127.0.0.1", comm::OpenBadName, 0, 10},
        {"tcp://127.0.0.1:4001", comm::OpenBadName, 0, 10},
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

INSTANTIATE_TEST_SUITE_P(Scripted, NetPeer, testing::Values(ServerMode::Raw, ServerMode::Rfc2217), ModeName);

} // namespace
