// SPDX-License-Identifier: MIT
// A simulated meter for one test, on a pseudo-terminal of its own.
#pragma once

#include "meter_sim.h"

#include <gtest/gtest.h>

#include <string>

class SimulatedMeter {
  public:
    explicit SimulatedMeter(const SimConfig& config = {}) {
        std::string error;
        sim_ = StartMeterSim(config, &error);
        if (sim_ == nullptr)
            ADD_FAILURE() << "cannot start the simulated meter: " << error;
    }
    ~SimulatedMeter() {
        if (sim_ != nullptr)
            StopMeterSim(sim_);
    }
    SimulatedMeter(const SimulatedMeter&) = delete;
    SimulatedMeter& operator=(const SimulatedMeter&) = delete;

    std::string Path() const { return sim_ ? SimDevicePath(sim_) : "/nonexistent"; }
    int Queries() const { return sim_ ? SimQueries(sim_) : 0; }
    // Every byte that the meter received.
    std::string Received() const { return sim_ ? SimReceived(sim_) : ""; }
    // Sends reply in place of every reply from now on; empty: the meter's own again.
    void SetReply(const std::string& reply) {
        if (sim_ != nullptr)
            SimSetReply(sim_, reply);
    }

    // Misbehaves so, or not at all, from the next query on.
    void SetFault(SimFault fault) {
        if (sim_ != nullptr)
            SimSetFault(sim_, fault);
    }

  private:
    MeterSim* sim_ = nullptr;
};

// A meter that reads pH 4.01, -87 mV and 21 °C: values no default would give.
inline SimConfig DistinctValues() {
    SimConfig config;
    config.ph = 4.01;
    config.mv = -87;
    config.celsius = 21;
    return config;
}

// A meter of the default values with a fault.
inline SimConfig WithFault(SimFault fault) {
    SimConfig config;
    config.fault = fault;
    return config;
}

// A meter that sends this reply to every query.
inline SimConfig WithReply(const std::string& reply) {
    SimConfig config;
    config.reply = reply;
    return config;
}
