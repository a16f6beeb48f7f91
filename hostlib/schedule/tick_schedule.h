// SPDX-License-Identifier: MIT
// When the next reading of a series is due: readings start on a grid of
// ticks one interval apart, and a reading that runs past ticks does not
// make them up.
#pragma once

#include <chrono>

// The first tick after last that is not yet past at now: the ticks that
// passed while a reading ran are skipped, none is made up. interval > 0.
std::chrono::steady_clock::time_point NextTick(std::chrono::steady_clock::time_point last,
                                               std::chrono::milliseconds interval,
                                               std::chrono::steady_clock::time_point now);
