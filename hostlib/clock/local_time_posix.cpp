// SPDX-License-Identifier: MIT
#include "local_time.h"

#include <ctime>

namespace {

// Breaks a time point into local fields and has strftime write them; the two public functions
// differ only in format. A result longer than the buffer makes strftime return 0, which becomes an
// empty string.
std::string Formatted(std::chrono::system_clock::time_point time, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    return std::strftime(text, sizeof text, format, &local) ? text : "";
}

} // namespace

std::string LocalClockText(std::chrono::system_clock::time_point time) { return Formatted(time, "%H:%M"); }

std::string LocalTimeWithZone(std::chrono::system_clock::time_point time) { return Formatted(time, "%H:%M:%S %Z"); }
