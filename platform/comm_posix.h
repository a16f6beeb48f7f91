// What the termios backend adds to platform/comm.h: its map of device names
// to device paths, the terminal settings it makes of a DCB, and how long its
// status checks may wait.
#pragma once

#include "comm.h"

#include <termios.h>

namespace comm {

// A GetCommError that would repeat an answer waits first. When the check
// before it found nothing waiting and no byte was read or written since, it
// waits in poll() for input: 1 ms on the first repeat, 1 ms longer on each
// further one, up to this bound. After an error it sleeps as long before it
// looks again. Arriving input ends a wait at once; a silent line costs a few
// hundred wake-ups a second; a polling loop overruns its time limit by no
// more than the bound.
constexpr int MaxIdleWaitMs = 3;

// The path that OpenComm opens for "COM1" to "COM4": the value of
// ACIDCOM_COM1 to ACIDCOM_COM4 when that is set and not empty, else
// /dev/ttyS0 to /dev/ttyS3. Null for any other name. Opens nothing.
const char* DevicePath(const char* name);

// Turns settings into a raw line with the baud rate, data bits, parity and
// stop bits of dcb (its Id is not looked at), keeping the other flags.
// Returns false, changing nothing, when dcb names a setting that the system
// lacks. Touches no device.
bool MakeLineSettings(const DCB& dcb, termios& settings);

} // namespace comm
