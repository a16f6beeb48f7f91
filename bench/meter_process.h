// SPDX-License-Identifier: MIT
// The simulated meter as a process of its own (the meter-sim program), so
// that its work never lands on the CPU clocks of the programs under test.
#pragma once

#include "child_process.h"

#include <string>
#include <vector>

class MeterProcess {
  public:
    // Starts the program with the options and waits for the device path it
    // prints, and with --listen for the URL after it. On failure, Started()
    // is false and Error() says why.
    MeterProcess(const std::string& program, const std::vector<std::string>& options);
    ~MeterProcess();
    MeterProcess(const MeterProcess&) = delete;
    MeterProcess& operator=(const MeterProcess&) = delete;

    bool Started() const { return !device_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Device() const { return device_; }
    // Where a client reaches the meter: the socket:// URL when it listens, else the device.
    const std::string& Address() const { return url_.empty() ? device_ : url_; }

  private:
    ChildProcess child_;
    std::string device_;
    std::string url_;
    std::string error_;
};
