// SPDX-License-Identifier: MIT
#include "demo_meter.h"

#include "meter_sim.h"

// Wraps a pseudo-terminal simulator with drifting values in a handle that owns it, so stopping
// ends the simulator before the handle is freed.
struct DemoMeter {
    MeterSim* sim;
};

DemoMeter* StartDemoMeter(std::string& device, std::string& error) {
    SimConfig config;
    config.drift = true;
    MeterSim* sim = StartMeterSim(config, &error);
    if (sim == nullptr)
        return nullptr;
    device = SimDevicePath(sim);
    return new DemoMeter{sim};
}

void StopDemoMeter(DemoMeter* meter) {
    StopMeterSim(meter->sim);
    delete meter;
}
