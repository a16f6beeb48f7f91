// SPDX-License-Identifier: MIT
// What a loaded driver does to a serial device, seen from outside the driver:
// descriptors of this process on the device, its lock, its line settings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <termios.h>

// Number of descriptors of the process (this one unless a pid is given) open on the device at path.
int DescriptorsOn(const std::string& path, const std::string& process = "self");

// True when some other open file description holds an exclusive lock on the
// device, as the driver's backend takes on a port it opens.
bool DeviceLocked(const std::string& path);

// Line settings of the device, read through a descriptor of our own.
termios LineSettings(const std::string& path);

// Puts the device back into the state of a terminal that no one has set up:
// canonical input with echo, CR/LF translation, output processing, flow
// control, 38400 baud, 7 data bits, even parity, 2 stop bits.
void SetCookedLine(const std::string& path);

// Passes when the settings are raw (no echo, no line editing, no translation,
// no flow control, CLOCAL|CREAD, VMIN=VTIME=0) at 9600 baud, 8N1.
testing::AssertionResult RawAt9600Baud8N1(const termios& line);

// Holds the device with an exclusive lock in another process, as another
// program would, until it is destroyed.
class DeviceHolder {
  public:
    explicit DeviceHolder(const std::string& path);
    ~DeviceHolder();
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;
    bool Holding() const { return locked_; }

  private:
    pid_t child_;
    int release_; // closed: the holder lets go and ends
    bool locked_;
};
