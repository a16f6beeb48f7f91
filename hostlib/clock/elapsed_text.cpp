// SPDX-License-Identifier: MIT
#include "elapsed_text.h"

#include <algorithm>

#include <fmt/core.h>

// Cuts a duration to whole seconds and splits it by division. Hours do not wrap into days: 90061 s
// reads "25:01:01".
std::string ElapsedText(std::chrono::steady_clock::duration elapsed) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string ElapsedAndLeftText(std::chrono::steady_clock::duration elapsed, std::chrono::milliseconds duration) {
    if (duration == std::chrono::milliseconds::zero())
        return ElapsedText(elapsed);
    // Past the planned end, nothing is left rather than a negative time.
    const auto left =
        std::max<std::chrono::steady_clock::duration>(std::chrono::steady_clock::duration::zero(), duration - elapsed);
    // ceil comes before ElapsedText cuts: 400 ms left reads 0:00:01.
    return ElapsedText(elapsed) + ", " + ElapsedText(std::chrono::ceil<std::chrono::seconds>(left)) + " left";
}
