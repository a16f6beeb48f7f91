// SPDX-License-Identifier: MIT
#include "port_map.h"

#include "mode_text.h"

#include <cstring>

namespace comm {

namespace {

// Settles which device a port opens: a name held in ChosenDevices wins, then a variable's value
// that MapsPort accepts, then SystemDevice. Both arrays are indexed by port - 1, and
// DeviceMapVariable returning null serves as the range check before that.
const char* const PathVariables[ComPortCount] = {"ACIDCOM_COM1", "ACIDCOM_COM2", "ACIDCOM_COM3", "ACIDCOM_COM4"};

// The devices that SetCommDevice chose for this process; empty: the map's.
char ChosenDevices[ComPortCount][DeviceNameLimit];

} // namespace

const char* DeviceMapVariable(int port) {
    return port >= 1 && port <= ComPortCount ? PathVariables[port - 1] : nullptr;
}

bool SetCommDevice(int port, const char* device) {
    const size_t length = device ? std::strlen(device) : 0;
    // A length equal to DeviceNameLimit is refused too, as the terminating zero needs the last
    // place.
    if (!DeviceMapVariable(port) || length >= DeviceNameLimit || (length > 0 && !OpensDeviceNamed(device)))
        return false;
    // Null and "" both store an empty string, which drops an earlier choice.
    std::memcpy(ChosenDevices[port - 1], device ? device : "", length + 1);
    return true;
}

bool PortMappedByEnvironment(int port) {
    const char* value = PortVariable(port);
    return value && MapsPort(value);
}

bool PortChosenInProcess(int port) { return DeviceMapVariable(port) && ChosenDevices[port - 1][0] != '\0'; }

const char* DeviceOfPort(int port) {
    if (!DeviceMapVariable(port))
        return nullptr;
    // A chosen name is returned in place, so a later SetCommDevice for this port changes the text
    // behind the pointer.
    return PortChosenInProcess(port) ? ChosenDevices[port - 1] : MappedDeviceOfPort(port);
}

const char* MappedDeviceOfPort(int port) {
    if (!DeviceMapVariable(port))
        return nullptr;
    // The environment is read once per open.
    const char* value = PortVariable(port);
    return value && MapsPort(value) ? value : SystemDevice(port);
}

} // namespace comm
