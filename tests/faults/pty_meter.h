// SPDX-License-Identifier: MIT
// A test with the simulated meter on COM2 of the driver that the test links:
// the termios backend on one side of a pseudo-terminal, the simulator on the
// other. Each test starts its own meter; the port table starts closed.
#pragma once

#include "meter_sim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class PtyMeter : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a meter and points COM2 at it: at its link when the config names
    // one, else at its device. A meter already running is stopped first.
    void Start(const SimConfig& config = {});
    void Stop();

    struct Timed {
        double value;
        double ms;
    };
    // EAD of the channel, and how long it took.
    Timed Read(int16_t channel);

    // True when the driver holds the meter's device: its lock is taken.
    bool DriverHolds() const;

    MeterSim* sim = nullptr;
    std::string device;
};

// The reply of a meter with SimConfig's default values to the channel's
// command, and the reading the driver takes from it.
struct DefaultReply {
    int16_t channel;
    const char* command; // without its CR
    double value;
};
extern const DefaultReply DefaultReplies[3];
