// SPDX-License-Identifier: MIT
// Which device each of COM1 to COM4 stands for: the variables ACIDCOM_COM1 to
// ACIDCOM_COM4 of the environment, and the device a program chose for its
// own process. One declaration; serial_device_posix.cpp and
// serial_device_win32.cpp define the parts that differ.
#pragma once

#include "comm.h"

namespace comm {

// "ACIDCOM_COM2" for port 2: the variable that points port 1 to 4 at a
// device. Null for any other port.
const char* DeviceMapVariable(int port);

// The value of the port's variable; null when it is unset or the port is not
// 1 to 4. Valid until the variable changes.
const char* PortVariable(int port);

// True when the variable of port 1 to 4 points the port at a device: on
// POSIX, set and not empty; on Windows, a value that Windows reads
// (mapping_value.h).
bool PortMappedByEnvironment(int port);

// Whether a value of a port's variable points the port at a device, as
// PortMappedByEnvironment judges it.
bool MapsPort(const char* value);

// True when SetCommDevice chose the device of port 1 to 4 for this process.
bool PortChosenInProcess(int port);

// The device that port 1 to 4 opens now: the one SetCommDevice chose, else
// the variable's value when PortMappedByEnvironment, else the system's port
// (/dev/ttyS0 to /dev/ttyS3 on POSIX, COM1 to COM4 on Windows). A value with
// a URL's scheme ("socket://lab-box:4001") names a network device. Null for
// any other port. Opens nothing.
const char* DeviceOfPort(int port);

// The device that the environment's map gives port 1 to 4, whatever
// SetCommDevice chose: the variable's value when PortMappedByEnvironment,
// else the system's port. Null for any other port.
const char* MappedDeviceOfPort(int port);

// The device that port 1 to 4 opens when nothing points it elsewhere:
// /dev/ttyS0 to /dev/ttyS3 on POSIX, COM1 to COM4 on Windows.
const char* SystemDevice(int port);

// Whether the platform's open takes a device of that name, for SetCommDevice:
// on POSIX any path or URL, on Windows a URL or the name of one of the
// system's ports (mapping_value.h).
bool OpensDeviceNamed(const char* device);

// Sets the variable of port 1 to 4 to path for this process and what it
// loads from now on; a null path unsets it. Returns false when the
// environment cannot be changed.
bool PointPortAt(int port, const char* path);

} // namespace comm
