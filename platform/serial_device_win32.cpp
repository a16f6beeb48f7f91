// SPDX-License-Identifier: MIT
// The device map on Windows: ACIDCOM_COMn in the process's environment block,
// where the ports' own open (comm_win32.cpp) and the ACIDCOM DLLs read it,
// and the devices chosen for this process alone.
#include "serial_device_win32.h"

#include "mapping_value.h"
#include "mode_text.h"

#include <cstdio>
#include <cstring>

namespace comm {

namespace {

const char* const SystemPorts[ComPortCount] = {"COM1", "COM2", "COM3", "COM4"};

// The values last read of the variables; DeviceOfPort and PortVariable hand them out.
char Values[ComPortCount][DeviceNameLimit];

} // namespace

HANDLE OpenSystemPort(int number) {
    // The device namespace's path opens every port, COM10 and beyond too.
    char path[16];
    std::snprintf(path, sizeof path, "\\\\.\\COM%d", number);
    return ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

int16_t OpenErrorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
        return OpenNoSuchDevice;
    // Windows answers "access denied" for a port that another program holds.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return OpenBusy;
    default:
        return OpenFailed;
    }
}

const char* PortVariable(int port) {
    const char* variable = DeviceMapVariable(port);
    if (!variable)
        return nullptr;
    char* value = Values[port - 1];
    const DWORD length = ::GetEnvironmentVariableA(variable, value, DeviceNameLimit);
    // Too long to be a device's name: the port's open refuses it as well.
    if (length >= DeviceNameLimit)
        value[DeviceNameLimit - 1] = '\0';
    return length > 0 ? value : nullptr;
}

bool MapsPort(const char* value) { return WindowsMappingOf(value) != WindowsMapping::None; }

const char* SystemDevice(int port) { return SystemPorts[port - 1]; }

bool PointPortAt(int port, const char* path) {
    const char* variable = DeviceMapVariable(port);
    return variable && ::SetEnvironmentVariableA(variable, path);
}

// Windows ignores what it cannot read; a device chosen here must be one it reads.
bool OpensDeviceNamed(const char* device) {
    const WindowsMapping mapping = WindowsMappingOf(device);
    // A port's name that names no port ("COM0", "COM05", "COM5:") would be refused at every open.
    return mapping == WindowsMapping::Url || mapping == WindowsMapping::SystemPort;
}

} // namespace comm
