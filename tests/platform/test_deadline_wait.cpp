// SPDX-License-Identifier: MIT
// The waiting rules of the devices, by tables.
#include "deadline_wait.h"
#include "param_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

using comm::LastCall;

constexpr int64_t Ms = 1'000'000;

TEST(DeadlineWait, OnlyARepeatedCheckUnderADeadlineWaits) {
    struct Case {
        bool deadline;
        LastCall last;
        bool waits;
    };
    const Case cases[] = {
        {true, LastCall::Deadline, true},  // the first look of a line input
        {true, LastCall::Check, true},     // asked again with nothing moved
        {true, LastCall::Read, false},     // a byte was taken: a bell or echo may follow
        {true, LastCall::Transmit, false}, // between two bytes of a text
        {true, LastCall::Other, false},     {true, LastCall::Flush, false},
        {false, LastCall::Check, false}, // no line input: checks answer at once
        {false, LastCall::Deadline, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comm::CheckMayWait(c.deadline, c.last), c.waits)
            << "deadline " << c.deadline << ", last call " << static_cast<int>(c.last);
}

TEST(DeadlineWait, EndOfLimitIsTheStartOfTheFirstTickPastIt) {
    struct Case {
        int64_t nowNs;
        uint32_t startTick;
        uint32_t limitMs;
        int64_t endNs;
    };
    const int64_t wrap = int64_t{1} << 32; // ms at which the tick count wraps
    const Case cases[] = {
        // Started at tick 5000 (now 5000.4 ms): tick 6001 begins at 6001 ms.
        {5000 * Ms + 400'000, 5000, 1000, 6001 * Ms},
        // Later in the same line, the end stays where it is.
        {5999 * Ms + 999'999, 5000, 1000, 6001 * Ms},
        {6000 * Ms + 1, 5000, 1000, 6001 * Ms},
        // Past the limit already: now.
        {6001 * Ms + 5, 5000, 1000, 6001 * Ms + 5},
        {9000 * Ms, 5000, 1000, 9000 * Ms},
        // Across the wrap of the tick count: start 2^32 - 10, end 991 ticks after the wrap.
        {(wrap - 10) * Ms, 0xFFFFFFF6u, 1000, (wrap + 991) * Ms},
        // Across its sign boundary, where a signed comparison would end at once.
        {(int64_t{0x7FFFFF00}) * Ms, 0x7FFFFF00u, 1000, (int64_t{0x7FFFFF00} + 1001) * Ms},
        // A limit of 0 ends at the next tick.
        {77 * Ms + 3, 77, 0, 78 * Ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comm::EndOfLimitNs(c.nowNs, c.startTick, c.limitMs), c.endNs)
            << "now " << c.nowNs << " ns, start tick " << c.startTick;
}

TEST(DeadlineWait, LongWaitsStopShortOfTheKernelsLatenessAndShortOnesRunWhole) {
    for (const int64_t remaining : {int64_t{1000} * Ms, int64_t{100} * Ms, int64_t{8} * Ms, int64_t{1} * Ms}) {
        const int64_t slice = comm::WaitSliceNs(remaining);
        // Late by a fifth of a percent and the timer slack, it still ends in time.
        EXPECT_LT(slice + slice / 200 + 50'000, remaining) << remaining;
        // And it leaves only a short rest for the second wait.
        EXPECT_LT(remaining - slice, remaining / 100 + 200'000) << remaining;
    }
    EXPECT_EQ(comm::WaitSliceNs(150'000), 150'000) << "a short rest is waited whole";
    EXPECT_EQ(comm::WaitSliceNs(0), 0);
    EXPECT_EQ(comm::WaitSliceNs(-5), 0);
}

constexpr uint32_t SliceMs = 333;

struct Split {
    uint64_t leftUs;
    uint32_t waitMs;
    const char* why;
};

void PrintTo(const Split& split, std::ostream* out) { *out << split.leftUs << " us left: " << split.why; }

class NextWait : public testing::TestWithParam<Split> {};

TEST_P(NextWait, Takes) { EXPECT_EQ(comm::NextWaitMs(GetParam().leftUs, SliceMs), GetParam().waitMs); }

INSTANTIATE_TEST_SUITE_P(
    DeadlineWait, NextWait,
    testing::Values(Split{0, 0, "the deadline has come"}, Split{1'000'300, SliceMs, "a slice"},
                    Split{uint64_t{1} << 40, SliceMs, "a slice, however long the time left"},
                    Split{335'999, SliceMs, "a slice that still ends the tail before the deadline"},
                    Split{334'999, 332, "the rest but the tail"}, Split{4'999, 2, "the rest but the tail, short"},
                    Split{3'001, 1, "the rest but the tail, shortest"},
                    Split{3'000, 3, "the tail and a millisecond: to the deadline"},
                    Split{2'700, 3, "rounded up, 300 us late"}, Split{2'500, 3, "rounded up, 500 us late"},
                    Split{2'499, 2, "501 us late rounded up: the whole milliseconds"},
                    Split{600, 1, "under a millisecond, rounded up 400 us late"},
                    Split{400, 0, "under a millisecond, too late rounded up: look again"},
                    Split{1, 0, "a microsecond: look again"}),
    PrintedName());

// Whatever the time left, a wait ends before the deadline with the tail to
// spare, or the last wait ends on the deadline and at most MaxWaitLateUs
// after it, or less than a millisecond is left to look at again and again.
TEST(DeadlineWait, NeverEndsBeforeTheDeadlineUnlessTheRestIsLookedForAgain) {
    for (uint64_t leftUs = 1; leftUs <= 2 * (SliceMs + comm::WaitTailMs) * 1000; ++leftUs) {
        const uint64_t waitUs = uint64_t{comm::NextWaitMs(leftUs, SliceMs)} * 1000;
        const bool slice = waitUs > 0 && waitUs <= SliceMs * 1000 && waitUs + comm::WaitTailMs * 1000 <= leftUs;
        const bool last = waitUs >= leftUs && waitUs - leftUs <= comm::MaxWaitLateUs;
        const bool rest = waitUs < leftUs && leftUs - waitUs < 1000 && leftUs <= (comm::WaitTailMs + 1) * 1000;
        ASSERT_TRUE(slice || last || rest) << leftUs << " us left, a wait of " << waitUs << " us";
    }
}

} // namespace
