// SPDX-License-Identifier: MIT
#include "demo_meter.h"

#include "socket_meter.h"

// Wraps a socket meter on the loopback address in a handle that owns it.
struct DemoMeter {
    SocketMeter* meter;
};

DemoMeter* StartDemoMeter(std::string& device, std::string& error) {
    SimConfig config;
    // Port 0 takes any free port, so the URL is known only after the start.
    config.listenAddress = "127.0.0.1:0";
    SocketMeter* meter = StartSocketMeter(config, error);
    if (meter == nullptr)
        return nullptr;
    device = SocketMeterUrl(meter);
    return new DemoMeter{meter};
}

void StopDemoMeter(DemoMeter* meter) {
    StopSocketMeter(meter->meter);
    delete meter;
}
