// SPDX-License-Identifier: MIT
// Pure parsers of the device names and mode texts that the serial unit hands
// to the platform: "COM2" and "COM2 9600,N,8,1". No device is touched.
#pragma once

#include "comm.h"

namespace comm {

// Serial ports that have a name: "COM1" to "COM4".
constexpr int ComPortCount = 4;

// Parses a whole device name "COM1" to "COM4" ("com" in any case) into port
// 1 to 4. Returns false, leaving port as it was, for anything else.
bool ParseDeviceName(const char* name, int& port);

// Parses a whole mode text "COMn baud,parity,data,stop": one space after the
// device name; baud a line rate of the system (19200, 9600, ...) in decimal
// without sign or leading zero; parity N, E, O, M or S in either case; data
// bits 5 to 8; stop bits 1, 1.5 or 2. On success fills every field of dcb
// but Id (set to 0; the caller names the device), with Parity upper-cased
// and StopBits 0, 1 or 2 for one, one and a half or two, and sets port to 1
// to 4. Returns false, leaving dcb and port as they were, for anything else.
bool ParseModeText(const char* text, DCB& dcb, int& port);

} // namespace comm
