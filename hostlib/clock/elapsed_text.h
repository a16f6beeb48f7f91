// SPDX-License-Identifier: MIT
// A time elapsed as people read it.
#pragma once

#include <chrono>
#include <string>

// "1:02:03": hours, minutes and seconds, the seconds cut off below one.
std::string ElapsedText(std::chrono::steady_clock::duration elapsed);
