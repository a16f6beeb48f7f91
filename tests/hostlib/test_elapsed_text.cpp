// SPDX-License-Identifier: MIT
// The time of a run as its progress line shows it: the time elapsed cut
// down to the second, the time left rounded up, so that 0:00:00 left is the end.
#include "elapsed_text.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace std::chrono_literals;

struct TimeCase {
    std::chrono::steady_clock::duration elapsed;
    std::chrono::milliseconds duration;
    const char* text;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.text; }

class ElapsedAndLeft : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ElapsedAndLeft, ReadsAsTheRunStands) {
    EXPECT_EQ(ElapsedAndLeftText(GetParam().elapsed, GetParam().duration), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Runs, ElapsedAndLeft,
                         ::testing::Values(TimeCase{0s, 0ms, "0:00:00"}, TimeCase{61900ms, 0ms, "0:01:01"},
                                           TimeCase{10min, 90min, "0:10:00, 1:20:00 left"},
                                           TimeCase{89min + 59200ms, 90min, "1:29:59, 0:00:01 left"},
                                           TimeCase{90min, 90min, "1:30:00, 0:00:00 left"},
                                           TimeCase{100min, 90min, "1:40:00, 0:00:00 left"},
                                           TimeCase{25h, 0ms, "25:00:00"}));

} // namespace
