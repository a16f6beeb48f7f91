// SPDX-License-Identifier: MIT
// Waiting a while, for the host side's loops: the waits between readings,
// the wait out of a late reply. One declaration; std::this_thread on POSIX,
// Sleep on Windows (whose mingw-w64 threads model has no std::this_thread).
#pragma once

#include <chrono>

// Returns after at least the given time; at once for none or less.
void PauseFor(std::chrono::steady_clock::duration time);

// Returns at the given time or soon after; at once when it has passed.
void PauseUntil(std::chrono::steady_clock::time_point time);
