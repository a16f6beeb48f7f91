// SPDX-License-Identifier: MIT
// The simulated meter served over raw TCP (meter-sim --listen): readings
// through ACIDCOM2.so, loaded with dlopen as a host loads it, with COM2 at
// the URL that the program prints; and the listener's bytes seen from a plain
// socket on loopback.
#include "child_process.h"
#include "driver_library.h"
#include "meter_sim.h"
#include "tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double AllowanceMs = 50;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// meter-sim with the options, and the socket:// URL that it printed after its device path.
struct ListeningMeter {
    explicit ListeningMeter(const std::vector<std::string>& options) {
        std::vector<std::string> argv{METER_SIM_PATH};
        argv.insert(argv.end(), options.begin(), options.end());
        std::string device;
        started = StartChild(argv, process, error) && ReceiveLine(process, device, 5s) &&
                  ReceiveLine(process, url, 5s) && url.rfind("socket://", 0) == 0;
    }
    ~ListeningMeter() { EndChild(process, SIGTERM); }

    ChildProcess process;
    std::string url;
    std::string error;
    bool started = false;
};

// A plain TCP client of the listener at url ("socket://127.0.0.1:PORT").
int Connect(const std::string& url) {
    const std::size_t colon = url.rfind(':');
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(colon + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What comes on the socket until count bytes are in, it closes, or the limit passes.
std::string Receive(int fd, std::size_t count, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    std::string bytes;
    while (bytes.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        char chunk[256];
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t taken = recv(fd, chunk, sizeof chunk, 0);
        if (taken <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(taken));
    }
    return bytes;
}

class SimListener : public testing::Test {
  protected:
    void TearDown() override { UnloadDriverLibrary(driver); }

    void Load(const std::string& url) {
        setenv("ACIDCOM_COM2", url.c_str(), 1);
        std::string error;
        ASSERT_TRUE(LoadDriverLibrary(ACIDCOM2_PATH, driver, error)) << error;
    }

    DriverLibrary driver;
};

TEST_F(SimListener, ReadingsOfEveryChannelAtEachLoopbackAddress) {
    const struct {
        const char* listen;
        const char* urlStart;
    } addresses[] = {{"127.0.0.1:0", "socket://127.0.0.1:"}, {"[::1]:0", "socket://[::1]:"}};
    for (const auto& address : addresses) {
        SCOPED_TRACE(address.listen);
        // Values apart from the simulator's defaults, so that no other meter can pass for this one.
        ListeningMeter meter({"--ph", "4.01", "--mv", "172", "--celsius", "21", "--listen", address.listen});
        ASSERT_TRUE(meter.started) << meter.error;
        EXPECT_EQ(meter.url.rfind(address.urlStart, 0), 0u) << meter.url;
        Load(meter.url);
        // One connection for each reading, one after the other: each must find the listener free again.
        const struct {
            int16_t channel;
            double reading;
            int32_t scaled;
        } cases[] = {{0, 4.01, 401}, {1, 172.0, 172}, {2, 21.0, 210}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.channel);
            EXPECT_EQ(driver.EAD(c.channel), c.reading);
            EXPECT_EQ(driver.EA(c.channel), c.scaled);
            EXPECT_EQ(*driver.PEAD(c.channel), c.reading);
        }
        UnloadDriverLibrary(driver);
    }
}

TEST_F(SimListener, AMeterThatHangsUpEndsTheConnectionAndTheProgram) {
    ListeningMeter meter({"--fault", "hangup", "--hangup-after", "1", "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(meter.started) << meter.error;
    Load(meter.url);
    EXPECT_EQ(driver.EAD(0), 7.02);
    const auto start = Clock::now();
    EXPECT_EQ(driver.EAD(0), -777.0);
    EXPECT_LE(MsSince(start), AllowanceMs);
    // A hang-up leaves no device to serve: the program ends by itself, as without --listen.
    EXPECT_EQ(EndChild(meter.process, 0), 0);
}

TEST_F(SimListener, AnAddressAlreadyTakenEndsTheProgramBeforeItServes) {
    ListeningMeter first({"--listen", "127.0.0.1:0"});
    ASSERT_TRUE(first.started) << first.error;
    const std::string taken = first.url.substr(std::string("socket://").size());
    ChildProcess second;
    std::string error, line;
    ASSERT_TRUE(StartChild({METER_SIM_PATH, "--listen", taken}, second, error)) << error;
    EXPECT_FALSE(ReceiveLine(second, line, 5s)) << line;
    EXPECT_EQ(EndChild(second, 0), 1);
}

// The listener and the simulator in this process, so that what reached the meter can be seen.
class InProcessListener : public testing::Test {
  protected:
    void Start(const SimConfig& config) {
        std::string error;
        meter = StartMeterSim(config, &error);
        ASSERT_NE(meter, nullptr) << error;
        listener = StartTcpListener("127.0.0.1:0", SimDevicePath(meter), error);
        ASSERT_NE(listener, nullptr) << error;
    }
    void TearDown() override {
        StopTcpListener(listener);
        StopMeterSim(meter);
    }

    MeterSim* meter = nullptr;
    TcpListener* listener = nullptr;
};

TEST_F(InProcessListener, CarriesEveryByteValueBothWaysAsItIs) {
    // NUL, XON, XOFF, LF, 255 and a CR inside: a line that cooks or escapes any of them shows here.
    const std::string reply("\x00\x11\x13\n\xff\r\xfe"
                            "pH  7.02\r",
                            16);
    Start({.reply = reply});
    const int client = Connect(ListenerUrl(listener));
    ASSERT_GE(client, 0);
    const std::string sent("\xff\x00\x11\x13\n?RD pH\r", 12);
    ASSERT_EQ(send(client, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(Receive(client, reply.size(), 2000ms), reply);
    EXPECT_EQ(SimReceived(meter), sent);
    close(client);
}

TEST_F(InProcessListener, WhatTheMeterSaidWhileNobodyListenedIsDropped) {
    Start({});
    SimSend(meter, "pH 99.99\r");
    const int client = Connect(ListenerUrl(listener));
    ASSERT_GE(client, 0);
    ASSERT_EQ(send(client, "?RD pH\r", 7, 0), 7);
    EXPECT_EQ(Receive(client, 9, 2000ms), "pH  7.02\r");
    close(client);
}

} // namespace
