// SPDX-License-Identifier: MIT
// Serial devices on POSIX, as the termios backend and the tools around the
// driver meet them: which device each of COM1 to COM4 stands for (port_map.h),
// how a device is taken for one program and set raw, and what a failed open means.
#pragma once

#include "comm.h"
#include "port_map.h"

#include <termios.h>

namespace comm {

// The device that OpenComm opens for "COM1" to "COM4", as DeviceOfPort;
// null for any other name.
const char* DevicePath(const char* name);

// The OpenError for the errno of a failed stat, open or tcgetattr.
int16_t OpenErrorOf(int error);

// Takes the device at path for this program: a character device that is a
// terminal, opened without waiting and without becoming the controlling
// terminal, then locked (flock) against every other program that locks it.
// Returns the descriptor, with the line's settings in line, or a negative
// OpenError with errno telling the system's cause. Changes no setting.
// Programs that hold the device without the lock are not looked for here
// (lock_holders.h). Never allocates.
int TakeDevice(const char* path, termios& line);

// Whether TakeDevice opens a device whose lock another open of this very
// process holds, without the lock, instead of refusing it as busy at once:
// for a library whose every reading takes the device's turn that all the
// libraries of the process take (shared_turns.h), so that the other open is
// idle (a deliverable's start-up holds its port until its first reading).
// The lock stays held, by that open, against other programs. Off by default;
// set by a library's load glue.
void ShareHoldsHere(bool share);

// Closes a descriptor that TakeDevice gave, which lets go of its lock.
void ReleaseDevice(int fd);

// No echo, no translation of CR and LF, no flow control, no signals from
// bytes, and reads that return at once: the line as a Windows port has it.
// Data bits, parity and stop bits stay as they are.
void MakeRaw(termios& settings);

// Turns settings into a raw line with the baud rate, data bits, parity and
// stop bits of dcb (its Id is not looked at), keeping the other flags.
// Returns false, changing nothing, when dcb names a setting that the system
// lacks. Touches no device.
bool MakeLineSettings(const DCB& dcb, termios& settings);

// Sets the line of fd from current to wanted; a line that has them already
// is left alone. Returns 0, or -1 with errno set.
int ApplySettings(int fd, const termios& current, const termios& wanted);

} // namespace comm
