// SPDX-License-Identifier: MIT
// The system's own serial ports on Windows, as the ports' open and the look
// at a port that failed both take them.
#pragma once

#include "comm.h"
#include "port_map.h"

#include <windows.h>

namespace comm {

// Opens the system's port COMnumber (1 to 256) for reading and writing, held
// by this process alone; INVALID_HANDLE_VALUE with the system's error otherwise.
HANDLE OpenSystemPort(int number);

// The OpenError of an open that failed with the system's error code.
int16_t OpenErrorOf(DWORD error);

} // namespace comm
