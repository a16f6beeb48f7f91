#include "line_wait.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using comm::LastCall;

constexpr int64_t Ms = 1'000'000;

TEST(LineWait, OnlyARepeatedCheckUnderADeadlineWaits) {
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
        {true, LastCall::Other, false},     {false, LastCall::Check, false}, // no line input: checks answer at once
        {false, LastCall::Deadline, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comm::CheckMayWait(c.deadline, c.last), c.waits)
            << "deadline " << c.deadline << ", last call " << static_cast<int>(c.last);
}

TEST(LineWait, EndOfLimitIsTheStartOfTheFirstTickPastIt) {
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

TEST(LineWait, LongWaitsStopShortOfTheKernelsLatenessAndShortOnesRunWhole) {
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

} // namespace
