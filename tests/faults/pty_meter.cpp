// SPDX-License-Identifier: MIT
#include "pty_meter.h"

#include "ph_driver.h"
#include "serial_line.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

// Runs a simulated meter and publishes its path in ACIDCOM_COM2; this table is in channel order
// because tests index it by channel.
const DefaultReply DefaultReplies[3] = {{0, "?RD pH", 7.02}, {1, "?RD mV", -123}, {2, "?RD t", 25}};

void PtyMeter::SetUp() {
    // Both tables are globals of the linked driver, so one test's leftovers would reach the next.
    for (PortEntry& entry : PortTable)
        entry = ClosedPort;
    for (OwedReply& owed : RepliesOwed)
        owed = OwedReply{};
}

void PtyMeter::TearDown() {
    Stop();
    unsetenv("ACIDCOM_COM2");
}

void PtyMeter::Start(const SimConfig& config) {
    Stop();
    std::string error;
    sim = StartMeterSim(config, &error);
    ASSERT_NE(sim, nullptr) << error;
    device = SimDevicePath(sim);
    setenv("ACIDCOM_COM2", config.linkPath.empty() ? device.c_str() : config.linkPath.c_str(), 1);
}

void PtyMeter::Stop() {
    StopMeterSim(sim);
    // Null keeps TearDown from stopping the same meter twice.
    sim = nullptr;
}

PtyMeter::Timed PtyMeter::Read(int16_t channel) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double value = EAD(channel);
    return {value, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

bool PtyMeter::DriverHolds() const {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A flock belongs to the open file, not the process, so this separate open is refused even
    // when the driver in this process holds the lock.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}
