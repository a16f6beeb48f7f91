// SPDX-License-Identifier: MIT
// Windows names no program that holds a port, and a port has one name.
#include "port_device.h"

long PortHolder(const char*) { return 0; }

const char* ReachedDevice(const char* name, DeviceIdentity&) { return name; }
