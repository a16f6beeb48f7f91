// SPDX-License-Identifier: MIT
#include "local_time.h"

#include <cstdlib>
#include <ctime>

#include <fmt/core.h>

namespace {

// Breaks a time into local fields and formats them, with the zone given as an offset computed from
// those same fields.
std::tm Local(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

std::string Formatted(const std::tm& local, const char* format) {
    char text[64];
    return std::strftime(text, sizeof text, format, &local) ? text : "";
}

} // namespace

std::string LocalClockText(std::chrono::system_clock::time_point time) {
    return Formatted(Local(std::chrono::system_clock::to_time_t(time)), "%H:%M");
}

std::string LocalTimeWithZone(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    const std::tm local = Local(seconds);
    // A copy, because _mkgmtime may rewrite the fields it is given.
    std::tm asUtc = local;
    // Reads the local fields as if they were UTC: 14:05 local at 13:05 UTC differs by 3600 s, so
    // 60 minutes.
    const long long offset = (static_cast<long long>(_mkgmtime(&asUtc)) - seconds) / 60;
    // The sign is written apart, so -210 gives UTC-03:30.
    const std::string zone =
        fmt::format("UTC{}{:02}:{:02}", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    const std::string shown = Formatted(local, "%H:%M:%S");
    return shown.empty() ? "" : shown + " " + zone;
}
