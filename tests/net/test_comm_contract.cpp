// SPDX-License-Identifier: MIT
// The contract of a communications device, one table of cases over every
// transport: the simulated meter's pseudo-terminal, the simulator's own TCP
// listener (meter-sim --listen), and ser2net serving that pseudo-terminal raw
// and with RFC 2217. A transport that cannot show a case says why and skips it.
#include "comm.h"
#include "comm_dialogue.h"
#include "device_server.h"
#include "meter_sim.h"
#include "tcp_listener.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using comm::LineDown;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ThreadCpuMs() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1000.0 + static_cast<double>(used.tv_nsec) / 1e6;
}

constexpr uint16_t QueueSize = 100;

enum class Carrier { Pty, SimListener, Ser2netRaw, Ser2netRfc2217 };

const char* const CarrierNames[] = {"Pty", "SimListener", "Ser2netRaw", "Ser2netRfc2217"};

void PrintTo(Carrier carrier, std::ostream* out) { *out << CarrierNames[static_cast<int>(carrier)]; }

std::string CarrierName(const testing::TestParamInfo<Carrier>& info) {
    return CarrierNames[static_cast<int>(info.param)];
}

// Every byte value once, 0 to 255.
std::string EveryByteValue() {
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes += static_cast<char>(value);
    return bytes;
}

class CommContract : public testing::TestWithParam<Carrier> {
  protected:
    void TearDown() override {
        comm::ReleaseAllDevices();
        unsetenv("ACIDCOM_COM2");
        StopDeviceServer(server);
        StopTcpListener(listener);
        listener = nullptr;
        if (meter)
            StopMeterSim(meter);
        meter = nullptr;
    }

    // The meter, and the transport in front of it; COM2 leads there.
    void StartMeter(const SimConfig& config) {
        std::string error;
        meter = StartMeterSim(config, &error);
        ASSERT_NE(meter, nullptr) << error;
        std::string name = SimDevicePath(meter);
        if (GetParam() == Carrier::SimListener) {
            listener = StartTcpListener("127.0.0.1:0", name, error);
            ASSERT_NE(listener, nullptr) << error;
            name = ListenerUrl(listener);
        } else if (GetParam() != Carrier::Pty) {
            const ServerMode mode = GetParam() == Carrier::Ser2netRaw ? ServerMode::Raw : ServerMode::Rfc2217;
            ASSERT_TRUE(StartDeviceServer(SimDevicePath(meter), mode, server, error)) << error;
            name = std::string(SchemeOf(mode)) + "://127.0.0.1:" + std::to_string(server.port);
        }
        setenv("ACIDCOM_COM2", name.c_str(), 1);
    }

    bool CarriesLineSettings() const { return GetParam() == Carrier::Pty || GetParam() == Carrier::Ser2netRfc2217; }

    static int16_t Open() { return comm::OpenComm("COM2", QueueSize, QueueSize); }

    // Opens the device and holds one dialogue, so that whatever serves it
    // has the meter's line open when the case begins.
    int16_t OpenAndTalk() {
        const int16_t id = Open();
        EXPECT_GE(id, 0);
        EXPECT_TRUE(Send(id, "?RD pH\r"));
        EXPECT_EQ(ReadUntilCr(id).bytes, FormatReply("?RD pH", 7.02, -123, 25));
        return id;
    }

    // Waits until the meter has received count bytes in all, or two seconds.
    std::string MeterReceived(size_t count) const {
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (SimReceived(meter).size() < count && Clock::now() < end)
            poll(nullptr, 0, 2);
        return SimReceived(meter);
    }

    MeterSim* meter = nullptr;
    TcpListener* listener = nullptr;
    DeviceServer server;
};

TEST_P(CommContract, EachChannelGetsItsReplyAndTheMeterOnlyItsCommands) {
    StartMeter({});
    std::string sent;
    for (const char* command : {"?RD pH", "?RD mV", "?RD t"}) {
        SCOPED_TRACE(command);
        // One reading's dialogue: open, 9600 8N1, both queues flushed, the command, the reply line, close.
        const int16_t id = Open();
        ASSERT_GE(id, 0);
        EXPECT_LE(id, 255);
        const comm::DCB dcb{static_cast<uint8_t>(id), 9600, 8, 'N', 0};
        EXPECT_EQ(comm::SetCommState(&dcb), 0);
        EXPECT_EQ(comm::FlushComm(id, 1), 0);
        EXPECT_EQ(comm::FlushComm(id, 0), 0);
        EXPECT_TRUE(Send(id, std::string(command) + "\r"));
        const Received received = ReadUntilCr(id);
        EXPECT_FALSE(received.lineDown);
        EXPECT_EQ(received.bytes, FormatReply(command, 7.02, -123, 25));
        EXPECT_EQ(comm::CloseComm(id), 0);
        EXPECT_NE(comm::CloseComm(id), 0) << "closed twice";
        sent += std::string(command) + "\r";
    }
    // No Telnet byte reaches the meter, and a CR goes alone (no CR NUL).
    EXPECT_EQ(MeterReceived(sent.size()), sent);
}

TEST_P(CommContract, EveryByteValueGoesBothWaysAsItIs) {
    StartMeter({});
    const int16_t id = OpenAndTalk();
    const std::string bytes = EveryByteValue();
    SimSend(meter, bytes);
    const Received received = Take(id, bytes.size(), false);
    EXPECT_FALSE(received.lineDown);
    EXPECT_EQ(received.bytes, bytes);

    const size_t before = SimReceived(meter).size();
    ASSERT_TRUE(Send(id, bytes));
    // Bytes handed over in a row wait to go out together; the first check that
    // follows another call sends what is held.
    comm::ClearCommDeadline(id);
    comm::COMSTAT stat{};
    EXPECT_EQ(comm::GetCommError(id, &stat), 0);
    EXPECT_EQ(MeterReceived(before + bytes.size()).substr(before), bytes);
}

TEST_P(CommContract, AnIdleCheckSleepsToTheDeadlineAndAByteEndsTheWaitAtOnce) {
    StartMeter({});
    const int16_t id = OpenAndTalk();
    SimSetFault(meter, SimFault::Silent);
    ASSERT_TRUE(Send(id, "?RD pH\r"));
    constexpr uint32_t Limit = 300;
    const uint32_t start = comm::GetTickCount();
    comm::SetCommDeadline(id, start, Limit);
    const double cpu = ThreadCpuMs();
    int checks = 0;
    while (comm::GetTickCount() - start <= Limit) {
        comm::COMSTAT stat{};
        ASSERT_EQ(comm::GetCommError(id, &stat), 0);
        ASSERT_EQ(stat.cbInQue, 0);
        ++checks;
    }
    EXPECT_LE(comm::GetTickCount() - start, Limit + 50) << "room for a loaded machine";
    // One check to send the command, one that waits to the end tick, and the
    // one after: a polling loop would make hundreds of thousands.
    EXPECT_LE(checks, 5);
    EXPECT_LT(ThreadCpuMs() - cpu, 30.0) << "the wait spun instead of sleeping";

    comm::SetCommDeadline(id, comm::GetTickCount(), 20'000);
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SimSend(meter, "7");
    });
    const auto waited = Clock::now();
    comm::COMSTAT stat{};
    EXPECT_EQ(comm::GetCommError(id, &stat), 0);
    peer.join();
    EXPECT_EQ(stat.cbInQue, 1);
    EXPECT_LT(MsSince(waited), 10'000.0) << "the byte did not end the wait";
    comm::ClearCommDeadline(id);
}

TEST_P(CommContract, AHangUpMidReplyBringsTheLineDownAtOnceUntilTheClose) {
    StartMeter({.fault = SimFault::HangUp, .hangupAfter = 1});
    const int16_t id = OpenAndTalk();
    // The start of a reply, then the line goes as the next query reaches the meter.
    SimSend(meter, "pH  ");
    // ser2net may drop what its device sent just before it hung up: there the
    // start is taken before the query goes.
    std::string early;
    if (GetParam() == Carrier::Ser2netRaw || GetParam() == Carrier::Ser2netRfc2217)
        early = Take(id, 4, false).bytes;
    ASSERT_TRUE(Send(id, "?RD pH\r"));
    const auto start = Clock::now();
    const Received received = ReadUntilCr(id, 20'000);
    EXPECT_LT(MsSince(start), 10'000.0) << "the hang-up did not end the wait";
    EXPECT_TRUE(received.lineDown);
    EXPECT_EQ(early + received.bytes, "pH  ") << "what came before the hang-up is read first";
    EXPECT_EQ(comm::GetCommDownCause(id), comm::DownGone);
    char byte = 0;
    EXPECT_LT(comm::ReadComm(id, &byte, 1), 0);
    EXPECT_NE(comm::TransmitCommChar(id, 'x'), 0);
    for (int check = 0; check < 10; ++check) {
        comm::COMSTAT stat{};
        EXPECT_EQ(comm::GetCommError(id, &stat), LineDown);
    }
    EXPECT_EQ(comm::CloseComm(id), 0);
}

TEST_P(CommContract, FlushDropsTheChosenQueue) {
    StartMeter({});
    const int16_t id = OpenAndTalk();
    // Bytes read ahead, and more that only the system holds yet: the flush drops both.
    SimSend(meter, "12345");
    ASSERT_EQ(Take(id, 1, false).bytes, "1");
    SimSend(meter, "stale bytes");
    poll(nullptr, 0, 50);
    EXPECT_EQ(comm::FlushComm(id, 1), 0);
    char byte = 0;
    EXPECT_EQ(comm::ReadComm(id, &byte, 1), 0);
    comm::COMSTAT stat{0xFFFF, 0xFFFF};
    EXPECT_EQ(comm::GetCommError(id, &stat), 0);
    EXPECT_EQ(stat.cbInQue, 0);

    // A byte still in the transmit queue is dropped; the line goes on working.
    const size_t before = SimReceived(meter).size();
    ASSERT_TRUE(Send(id, "q"));
    EXPECT_EQ(comm::FlushComm(id, 0), 0);
    ASSERT_TRUE(Send(id, "?RD mV\r"));
    EXPECT_EQ(ReadUntilCr(id).bytes, FormatReply("?RD mV", 7.02, -123, 25));
    EXPECT_EQ(SimReceived(meter).substr(before), "?RD mV\r");

    EXPECT_LT(comm::FlushComm(id, 2), 0);
    EXPECT_LT(comm::FlushComm(id, -1), 0);
}

// The line settings that reached the meter's line, once they are as wanted
// or the wait is over. A pseudo-terminal keeps the baud rate and the stop
// bits; it shows 8 data bits without parity whatever it is told.
termios LineOf(const std::string& device) {
    termios line{};
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    tcgetattr(fd, &line);
    close(fd);
    return line;
}

termios LineOnceSet(const std::string& device, speed_t speed, tcflag_t stopBits) {
    const auto end = Clock::now() + std::chrono::seconds(2);
    termios line = LineOf(device);
    while (Clock::now() < end && (cfgetospeed(&line) != speed || (line.c_cflag & CSTOPB) != stopBits)) {
        poll(nullptr, 0, 5);
        line = LineOf(device);
    }
    return line;
}

TEST_P(CommContract, LineSettingsReachTheMetersLineWhereTheTransportCarriesThem) {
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
    StartMeter({});
    const std::string device = SimDevicePath(meter);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        // The line as whatever serves it set it up for the connection.
        const int16_t id = OpenAndTalk();
        const termios before = LineOf(device);
        const comm::DCB dcb{static_cast<uint8_t>(id), c.baud, c.bits, c.parity, c.stop};
        EXPECT_EQ(comm::SetCommState(&dcb), 0) << "a raw connection takes every setting";
        // Emptying the transmit queue keeps the requests already made.
        EXPECT_EQ(comm::FlushComm(id, 0), 0);
        // A dialogue after the settings: the line has taken them by the reply.
        EXPECT_TRUE(Send(id, "?RD pH\r"));
        EXPECT_EQ(ReadUntilCr(id).bytes, FormatReply("?RD pH", 7.02, -123, 25));
        const speed_t speed = CarriesLineSettings() ? c.speed : cfgetospeed(&before);
        const tcflag_t stopBits = CarriesLineSettings() ? c.stopBits : before.c_cflag & CSTOPB;
        const termios line = LineOnceSet(device, speed, stopBits);
        EXPECT_EQ(cfgetospeed(&line), speed);
        EXPECT_EQ(line.c_cflag & CSTOPB, stopBits);
        EXPECT_EQ(comm::CloseComm(id), 0);
    }
}

TEST_P(CommContract, EveryOperationFailsForAnIdThatIsNotOpen) {
    StartMeter({});
    const int16_t open = OpenAndTalk();
    // None of them names the open device in the 8 bits of a DCB's Id.
    for (const int16_t id :
         std::initializer_list<int16_t>{-32767, -1, static_cast<int16_t>(open + 1), 16, 255, 32767}) {
        SCOPED_TRACE(id);
        comm::COMSTAT stat{};
        char byte = 0;
        EXPECT_NE(comm::GetCommError(id, &stat), 0);
        EXPECT_NE(comm::GetCommError(id, nullptr), 0);
        EXPECT_LE(comm::ReadComm(id, &byte, 1), 0);
        EXPECT_NE(comm::TransmitCommChar(id, 'x'), 0);
        EXPECT_LT(comm::FlushComm(id, 0), 0);
        EXPECT_LT(comm::FlushComm(id, 1), 0);
        EXPECT_NE(comm::CloseComm(id), 0);
        const comm::DCB dcb{static_cast<uint8_t>(id), 9600, 8, 'N', 0};
        EXPECT_LT(comm::SetCommState(&dcb), 0);
        EXPECT_EQ(comm::GetCommDownCause(id), comm::DownGone);
    }
    EXPECT_LT(comm::SetCommState(nullptr), 0);
    EXPECT_EQ(comm::ReadComm(open, nullptr, 1), -1);
}

INSTANTIATE_TEST_SUITE_P(Transports, CommContract,
                         testing::Values(Carrier::Pty, Carrier::SimListener, Carrier::Ser2netRaw,
                                         Carrier::Ser2netRfc2217),
                         CarrierName);

} // namespace
