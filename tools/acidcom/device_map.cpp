/*
 * Keeps the port map in the process environment, so one variable per port serves both acidcom and
 * the libraries it loads.
 */
#include "device_map.h"

#include <cstdlib>

std::string DeviceMapVariable(int port) { return "ACIDCOM_COM" + std::to_string(port); }

bool PortMappedByEnvironment(int port) {
    const char* value = std::getenv(DeviceMapVariable(port).c_str());
    return value != nullptr && *value != '\0';
}

std::string DeviceOfPort(int port) {
    if (PortMappedByEnvironment(port))
        return std::getenv(DeviceMapVariable(port).c_str());
    // COM ports count from 1, ttyS from 0: port 2 gives /dev/ttyS1.
    return "/dev/ttyS" + std::to_string(port - 1);
}

bool PointPortAt(int port, const std::string& path) {
    return setenv(DeviceMapVariable(port).c_str(), path.c_str(), 1) == 0;
}
