// SPDX-License-Identifier: MIT
#include "tick_schedule.h"

// Steps from the last tick to the next one on the same grid, so that delays never shift the grid.
std::chrono::steady_clock::time_point NextTick(std::chrono::steady_clock::time_point last,
                                               std::chrono::milliseconds interval,
                                               std::chrono::steady_clock::time_point now) {
    const auto next = last + interval;
    if (next >= now)
        return next;
    // Whole intervals to the first tick at or after now.
    const auto behind = now - next;
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
    // Rounds up to whole intervals. With last 0, interval 1000 and now 3500, next is 1000 and
    // behind 2500, which gives 3 steps and the tick 4000; at exactly 3000 it gives 2 steps and
    // 3000 itself.
    return next + step * ((behind + step - std::chrono::steady_clock::duration(1)) / step);
}
