// SPDX-License-Identifier: MIT
// Windows names no program that holds a port.
#include "port_device.h"

long PortHolder(const char*) { return 0; }
