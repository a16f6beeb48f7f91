// SPDX-License-Identifier: MIT
// The times in a log, as acidcom wrote them or as a spreadsheet saved them
// back: "2026-12-22T06:36:20.114" (UTC), "2026-12-22 06:37:33",
// "2025-03-14T09:26:53.589+01:00", "2026-12-22T06:37:33Z".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Seconds since the epoch of such a time: the date, 'T' or a space, hours
// and minutes, optional seconds with optional decimals, then an optional
// "Z" or offset ("+01:00", "+0100", "+01"); a time without offset is UTC.
// False when the text is none of these.
bool ReadLogTime(std::string_view text, double& seconds);

// UTC in ISO 8601 with milliseconds and no offset, which spreadsheets and
// pandas read as a date-time: "2025-03-14T08:26:53.589".
std::string WriteLogTime(std::chrono::system_clock::time_point time);
