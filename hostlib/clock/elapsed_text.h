// SPDX-License-Identifier: MIT
// A time elapsed as people read it.
#pragma once

#include <chrono>
#include <string>

// "1:02:03": hours, minutes and seconds, the seconds cut off below one.
std::string ElapsedText(std::chrono::steady_clock::duration elapsed);

// The time elapsed, and what is left of a duration (none: 0):
// "0:10:00, 1:20:00 left", the time left rounded up, so that it reads
// 0:00:00 only at the end.
std::string ElapsedAndLeftText(std::chrono::steady_clock::duration elapsed, std::chrono::milliseconds duration);
