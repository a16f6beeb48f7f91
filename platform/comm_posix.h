// What the termios backend adds to platform/comm.h: its map of device names
// to device paths and the terminal settings it makes of a DCB.
#pragma once

#include "comm.h"

#include <termios.h>

namespace comm {

// The path that OpenComm opens for "COM1" to "COM4": the value of
// ACIDCOM_COM1 to ACIDCOM_COM4 when that is set and not empty, else
// /dev/ttyS0 to /dev/ttyS3. Null for any other name. Opens nothing. A value
// with a URL's scheme ("socket://lab-box:4001") names a network device.
const char* DevicePath(const char* name);

// Turns settings into a raw line with the baud rate, data bits, parity and
// stop bits of dcb (its Id is not looked at), keeping the other flags.
// Returns false, changing nothing, when dcb names a setting that the system
// lacks. Touches no device.
bool MakeLineSettings(const DCB& dcb, termios& settings);

} // namespace comm
