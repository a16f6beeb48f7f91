// The split of the time left until a line input's deadline into whole-millisecond waits.
#include "wait_split.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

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
    WaitSplit, NextWait,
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
                    Split{1, 0, "a microsecond: look again"}));

// Whatever the time left, a wait ends before the deadline with the tail to
// spare, or the last wait ends on the deadline and at most MaxWaitLateUs
// after it, or less than a millisecond is left to look at again and again.
TEST(WaitSplit, NeverEndsBeforeTheDeadlineUnlessTheRestIsLookedForAgain) {
    for (uint64_t leftUs = 1; leftUs <= 2 * (SliceMs + comm::WaitTailMs) * 1000; ++leftUs) {
        const uint64_t waitUs = uint64_t{comm::NextWaitMs(leftUs, SliceMs)} * 1000;
        const bool slice = waitUs > 0 && waitUs <= SliceMs * 1000 && waitUs + comm::WaitTailMs * 1000 <= leftUs;
        const bool last = waitUs >= leftUs && waitUs - leftUs <= comm::MaxWaitLateUs;
        const bool rest = waitUs < leftUs && leftUs - waitUs < 1000 && leftUs <= (comm::WaitTailMs + 1) * 1000;
        ASSERT_TRUE(slice || last || rest) << leftUs << " us left, a wait of " << waitUs << " us";
    }
}

} // namespace
