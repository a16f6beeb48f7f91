// SPDX-License-Identifier: MIT
#include "param_names.h"
#include "ph_driver.h"

#include <gtest/gtest.h>

namespace {

struct CutCase {
    int16_t channel;
    const char* line;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const CutCase& c) {
    return out << "channel " << c.channel << " \"" << c.line << '"';
}

class CutReplyCases : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutReplyCases, TakesTheNumberWhereTheChannelWritesIt) {
    const CutCase& c = GetParam();
    EXPECT_EQ(View(CutReply(c.channel, MakeShortText(c.line))), c.text);
}

INSTANTIATE_TEST_SUITE_P(Lines, CutReplyCases,
                         ::testing::Values(
                             // pH: the point at 5 or later picks two characters each side of it.
                             CutCase{0, "pH  7.02", " 7.02"}, CutCase{0, "pHx 7.02", " 7.02"},
                             CutCase{0, "ab7.02", "ab7.02"}, CutCase{0, "pH 10.50", "10.50"},
                             CutCase{0, "abc7.025", "c7.02"}, CutCase{0, "abcd.1", "cd.1"}, CutCase{0, "7.02", "7.02"},
                             CutCase{0, "123", "123"}, CutCase{0, "abc.4567", "abc.4567"},
                             CutCase{0, "123456789.", "89."}, CutCase{0, "pH -10.50", "10.50"}, CutCase{0, "", ""},
                             CutCase{0, "pH  7.0 ", " 7.0 "}, CutCase{0, "ab.cd.ef", "ab.cd.ef"},
                             // mV: positions 5 to 8.
                             CutCase{1, "mV  -123", "-123"}, CutCase{1, "mV   -12345", " -12"}, CutCase{1, "mV  ", ""},
                             CutCase{1, "mV", ""}, CutCase{1, "mV  12", "12"},
                             // temperature: positions 5 and 6.
                             CutCase{2, "t = 25 C", "25"}, CutCase{2, "t =  5 C", " 5"}, CutCase{2, "t = 5  C", "5 "},
                             CutCase{2, "t = ", ""}, CutCase{2, "t = 2", "2"},
                             // any other channel: the whole line.
                             CutCase{3, "pH  7.02", "pH  7.02"}, CutCase{-1, " 42", " 42"}, CutCase{256, "1.5", "1.5"}),
                         PrintedName());

// The decimals of a reply are those of the very text that gives its value.
struct DecimalsCase {
    int16_t channel;
    const char* line;
    int decimals;
};

std::ostream& operator<<(std::ostream& out, const DecimalsCase& c) {
    return out << "channel " << c.channel << " \"" << c.line << '"';
}

class ReplyDecimalsCases : public ::testing::TestWithParam<DecimalsCase> {};

TEST_P(ReplyDecimalsCases, AreThoseOfTheNumberAsTheMeterWroteIt) {
    const DecimalsCase& c = GetParam();
    EXPECT_EQ(ReplyDecimals(c.channel, MakeShortText(c.line)), c.decimals);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReplyDecimalsCases,
                         ::testing::Values(
                             // pH: two after the point, whatever their digits; a third is never in the cut.
                             DecimalsCase{0, "pH  7.00", 2}, DecimalsCase{0, "pH  7.10", 2},
                             DecimalsCase{0, "pH 10.50", 2}, DecimalsCase{0, "pH  7.1", 1},
                             DecimalsCase{0, "pH  7.025", 2}, DecimalsCase{0, "123456789.", 0},
                             DecimalsCase{0, "7.02", 2}, DecimalsCase{0, "123", 0}, DecimalsCase{0, "1.5E-3", 4},
                             DecimalsCase{0, "abc7.025", -1}, DecimalsCase{0, "pH  7.0 ", -1}, DecimalsCase{0, "", -1},
                             // mV and temperature: whole numbers as the meter sends them.
                             DecimalsCase{1, "mV  -123", 0}, DecimalsCase{1, "mV  12.5", 1}, DecimalsCase{1, "mV", -1},
                             DecimalsCase{2, "t = 25 C", 0}, DecimalsCase{2, "t = 5  C", -1},
                             // any other channel: the whole line.
                             DecimalsCase{3, "25E1", 0}, DecimalsCase{256, "0.125", 3}),
                         PrintedName());

} // namespace
