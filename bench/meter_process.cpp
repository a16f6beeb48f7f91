// SPDX-License-Identifier: MIT
#include "meter_process.h"

#include <signal.h>

#include <algorithm>

namespace {

// The simulator prints its path as soon as the terminal is open.
constexpr std::chrono::milliseconds PathWait{5000};

} // namespace

MeterProcess::MeterProcess(const std::string& program, const std::vector<std::string>& options) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!StartChild(argv, child_, error_))
        return;
    if (!ReceiveLine(child_, device_, PathWait) || device_.empty()) {
        device_.clear();
        error_ = program + " printed no device path";
        return;
    }
    // The URL comes when the listener listens, after the path.
    const bool listens = std::find(options.begin(), options.end(), "--listen") != options.end();
    if (listens && (!ReceiveLine(child_, url_, PathWait) || url_.empty())) {
        device_.clear();
        error_ = program + " printed no URL to listen at";
    }
}

MeterProcess::~MeterProcess() { EndChild(child_, SIGTERM); }
