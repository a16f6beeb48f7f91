// SPDX-License-Identifier: MIT
// The time of day on this machine's clock, for the people at it; the logs
// keep UTC.
#pragma once

#include <chrono>
#include <string>

// Hours and minutes: "14:05".
std::string LocalClockText(std::chrono::system_clock::time_point time);

// With seconds and the zone: "14:05:03 CET"; on Windows, whose zone names
// are in the ANSI code page, the zone's offset: "14:05:03 UTC+01:00".
std::string LocalTimeWithZone(std::chrono::system_clock::time_point time);
