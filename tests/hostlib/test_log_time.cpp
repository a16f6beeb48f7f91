// SPDX-License-Identifier: MIT
// The times of a log, as acidcom writes them and as spreadsheets save them back.
#include "log_time.h"
#include "param_names.h"

#include <gtest/gtest.h>

namespace {

// Each text goes through ReadLogTime, and the seconds since the epoch it gives are compared with
// this instant or an offset from it. A text without a zone must give the same instant as one
// ending in Z. A zone offset is taken off the clock time: 01:07:33-0530 is 06:37:33Z.
constexpr double At063733 = 1797921453; // 2026-12-22T06:37:33Z

struct TimeCase {
    const char* text;
    bool valid;
    double seconds; // when valid
};

void PrintTo(const TimeCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class LogTime : public testing::TestWithParam<TimeCase> {};

TEST_P(LogTime, ReadsTheFormsOfSpreadsheetsAndRefusesTheRest) {
    double seconds = -1;
    EXPECT_EQ(ReadLogTime(GetParam().text, seconds), GetParam().valid);
    if (GetParam().valid) {
        // Doubles of this size lie about 2.4e-7 apart, so a fraction such as 0.114 cannot be
        // matched exactly; a microsecond leaves room for that.
        EXPECT_NEAR(seconds, GetParam().seconds, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LogTime,
    testing::Values(
        TimeCase{"2026-12-22T06:37:33.114", true, At063733 + 0.114}, TimeCase{"2026-12-22 06:37:33", true, At063733},
        TimeCase{"2026-12-22 06:37:33.5", true, At063733 + 0.5},
        TimeCase{"2026-12-22 06:37:33,25", true, At063733 + 0.25}, TimeCase{"2026-12-22 06:37", true, At063733 - 33},
        TimeCase{"2026-12-22T06:37:33Z", true, At063733}, TimeCase{"2026-12-22T07:37:33.000+01:00", true, At063733},
        TimeCase{"2026-12-22T01:07:33-0530", true, At063733}, TimeCase{"2026-12-22T08:37:33+02", true, At063733},
        TimeCase{"2026-12-22", false, 0}, TimeCase{"2026-12-22T6:37:33", false, 0},
        TimeCase{"2026-13-22T06:37:33", false, 0}, TimeCase{"2026-12-22T24:00:00", false, 0},
        TimeCase{"2026-12-22T06:37:33+1", false, 0}, TimeCase{"2026-12-22T06:37:33 UTC", false, 0},
        TimeCase{"22/12/2026 06:37:33", false, 0}, TimeCase{"", false, 0}),
    PrintedName());

} // namespace
