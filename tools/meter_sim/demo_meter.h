// SPDX-License-Identifier: MIT
// The simulated meter that acidcom demo reads: on a pseudo-terminal where
// the system has them, else (Windows) behind a TCP port of this machine. One
// declaration; demo_meter_posix.cpp and demo_meter_win32.cpp define it.
#pragma once

#include <string>

struct DemoMeter;

// Starts the meter with values that drift slowly (where the simulator can);
// device is what a driver's port is pointed at to read it: a device path or a
// socket:// URL. Null, with error, when it cannot start.
DemoMeter* StartDemoMeter(std::string& device, std::string& error);

void StopDemoMeter(DemoMeter* meter);
