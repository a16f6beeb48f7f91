// Serial devices on POSIX, as the termios backend and the tools around the
// driver meet them: which device each of COM1 to COM4 stands for, how a
// device is taken for one program and set raw, and what a failed open means.
#pragma once

#include "comm.h"

#include <termios.h>

namespace comm {

// "ACIDCOM_COM2" for port 2: the variable that points port 1 to 4 at a
// device. Null for any other port.
const char* DeviceMapVariable(int port);

// True when the variable of port 1 to 4 is set and not empty.
bool PortMappedByEnvironment(int port);

// True when SetCommDevice chose the device of port 1 to 4 for this process.
bool PortChosenInProcess(int port);

// The device that port 1 to 4 opens now: the one SetCommDevice chose, else
// the value of its variable when PortMappedByEnvironment, else /dev/ttyS0 to /dev/ttyS3. A value with a
// URL's scheme ("socket://lab-box:4001") names a network device. Null for
// any other port. Opens nothing.
const char* DeviceOfPort(int port);

// The device that OpenComm opens for "COM1" to "COM4", as DeviceOfPort;
// null for any other name.
const char* DevicePath(const char* name);

// Points port 1 to 4 at path for this process and what it loads from now on.
// Returns false when the environment cannot be changed.
bool PointPortAt(int port, const char* path);

// The OpenError for the errno of a failed stat, open or tcgetattr.
int16_t OpenErrorOf(int error);

// Takes the device at path for this program: a character device that is a
// terminal, opened without waiting and without becoming the controlling
// terminal, then locked (flock) against every other program that locks it.
// Returns the descriptor, with the line's settings in line, or a negative
// OpenError with errno telling the system's cause. Changes no setting.
int TakeDevice(const char* path, termios& line);

// Unlocks and closes a descriptor that TakeDevice gave.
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
