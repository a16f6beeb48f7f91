// SPDX-License-Identifier: MIT
// What the companion library asks the system about a device; one definition
// per platform.
#pragma once

// The first process seen holding the lock of the device (this one among
// them), else another one seen holding it without the lock, or 0 where none
// can be seen.
long PortHolder(const char* device);

// What the device that a name reaches is known by, whatever name reached it:
// a device node's number on POSIX, written into identity; else the name.
struct DeviceIdentity {
    char text[24];
};
const char* ReachedDevice(const char* name, DeviceIdentity& identity);
