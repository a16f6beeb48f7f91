// Which device each of COM1 to COM4 stands for. The drivers' platform layer
// opens the path in ACIDCOM_COMn when that is set and not empty, else
// /dev/ttyS0 to /dev/ttyS3; acidcom reads and sets the same map.
#pragma once

#include <string>

constexpr int FirstPort = 1;
constexpr int LastPort = 4;

// "ACIDCOM_COM2" for port 2.
std::string DeviceMapVariable(int port);

// The device that port 1 to 4 opens now.
std::string DeviceOfPort(int port);

// True when the device of the port comes from its environment variable.
bool PortMappedByEnvironment(int port);

// Points the port at path for this process and the libraries it loads from
// now on. Returns false when the environment cannot be changed.
bool PointPortAt(int port, const std::string& path);
