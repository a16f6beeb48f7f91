// SPDX-License-Identifier: MIT
// When the next reading of a series is due: the ticks a slow reading ran
// past are skipped, never made up, and a tick that is due now is kept.
#include "tick_schedule.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct TickCase {
    const char* name;
    nanoseconds last;     // the tick of the reading just taken, from the start
    nanoseconds now;      // when that reading ended
    nanoseconds expected; // the next tick
};

void PrintTo(const TickCase& tick, std::ostream* out) { *out << tick.name; }

class NextTickOf : public testing::TestWithParam<TickCase> {};

TEST_P(NextTickOf, SkipsThePassedTicksAndMakesNoneUp) {
    const Clock::time_point start{};
    const TickCase& tick = GetParam();
    EXPECT_EQ((NextTick(start + tick.last, milliseconds(1000), start + tick.now) - start).count(),
              Clock::duration(tick.expected).count());
}

constexpr nanoseconds Ms(long long ms) { return milliseconds(ms); }

INSTANTIATE_TEST_SUITE_P(Readings, NextTickOf,
                         testing::Values(TickCase{"WithinItsInterval", Ms(0), Ms(300), Ms(1000)},
                                         TickCase{"EndingOnTheNextTick", Ms(0), Ms(1000), Ms(1000)},
                                         TickCase{"JustPastTheNextTick", Ms(0), Ms(1000) + nanoseconds(1), Ms(2000)},
                                         TickCase{"PastOneTick", Ms(0), Ms(1500), Ms(2000)},
                                         TickCase{"PastSeveralTicks", Ms(0), Ms(3200), Ms(4000)},
                                         TickCase{"EndingOnALaterTick", Ms(0), Ms(3000), Ms(3000)},
                                         TickCase{"FromALaterTick", Ms(5000), Ms(5001), Ms(6000)},
                                         TickCase{"BeforeItsOwnTick", Ms(2000), Ms(1999), Ms(3000)}),
                         [](const testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

} // namespace
