// SPDX-License-Identifier: MIT
#include "param_names.h"
#include "ph_driver.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct NumberCase {
    const char* text;
    bool accepted;
    long double value;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) { return out << '"' << c.text << '"'; }

class ParseNumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberCases, AcceptsExactlyTheNumbersOfTheGrammar) {
    const NumberCase& c = GetParam();
    long double value = 12345.0L;
    ASSERT_EQ(ParseNumber(MakeShortText(c.text), value), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(std::signbit(value), std::signbit(c.value));
    } else {
        EXPECT_EQ(value, 12345.0L) << "a refused text leaves the value alone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberCases,
    ::testing::Values(NumberCase{"", false, 0}, NumberCase{"   ", false, 0}, NumberCase{"7.02", true, 7.02L},
                      NumberCase{"  7.02", true, 7.02L}, NumberCase{"7.02 ", false, 0}, NumberCase{"42", true, 42},
                      NumberCase{"+42", true, 42}, NumberCase{"-123", true, -123}, NumberCase{".", true, 0.0L},
                      NumberCase{"-.", true, -0.0L}, NumberCase{"-0", true, -0.0L}, NumberCase{"5.", true, 5},
                      NumberCase{".5", true, 0.5L}, NumberCase{"-", false, 0}, NumberCase{"+", false, 0},
                      NumberCase{"--1", false, 0}, NumberCase{"+-1", false, 0}, NumberCase{"- 1", false, 0},
                      NumberCase{"7,02", false, 0}, NumberCase{"1E", false, 0}, NumberCase{"1E+", false, 0},
                      NumberCase{"1E-", false, 0}, NumberCase{"1E$", false, 0}, NumberCase{"1E$G", false, 0},
                      NumberCase{"E5", false, 0}, NumberCase{"1E3", true, 1000}, NumberCase{"1e3", true, 1000},
                      NumberCase{"2.5E-1", true, 0.25L}, NumberCase{"1E+2", true, 100}, NumberCase{"1E$A", true, 1e10L},
                      NumberCase{"1e$a", true, 1e10L}, NumberCase{"1E-$2", true, 0.01L}, NumberCase{"0E4998", true, 0},
                      NumberCase{"0E4999", false, 0}, NumberCase{"1E-4998", true, 0}, NumberCase{"1E-4999", false, 0},
                      NumberCase{"1E$1387", false, 0}, NumberCase{"1E-$1386", true, 0},
                      NumberCase{"1E4932", true, 1e4932L}, NumberCase{"2E4932", false, 0},
                      NumberCase{"pH  7.02", false, 0}, NumberCase{"12a", false, 0}, NumberCase{"1.2.3", false, 0},
                      NumberCase{"\t1", false, 0}),
    PrintedName());

// The decimals that a text writes its number with: the digits after the
// point, less the exponent; none for a text that is no number.
TEST(NumberDecimals, AreTheDigitsAfterThePointLessTheExponent) {
    const std::pair<const char*, int> cases[] = {{" 7.10", 2},  {"7.00", 2},   {"-123", 0},   {"25", 0},   {"5.", 0},
                                                 {".5", 1},     {"-.", 0},     {"1.50E1", 1}, {"25E1", 0}, {"1E-3", 3},
                                                 {"1E-$A", 10}, {"1E$A", 0},   {"7.02 ", -1}, {"", -1},    {"7,02", -1},
                                                 {"1E", -1},    {"0E4999", -1}};
    for (const auto& [text, decimals] : cases)
        EXPECT_EQ(NumberDecimals(MakeShortText(text)), decimals) << '"' << text << '"';
}

// The exact decimal value rounded once: the C library's strtold, which rounds
// correctly, is the reference for texts that both grammars read alike.
// Our choice: D x 10^k is rounded once from its exact value, not from a 10^k
// rounded first; zero and one at the ends of the exponent range need it.
TEST(ParseNumber, RoundsTheExactValueOnceAcrossTheExtendedRange) {
    for (const char* text :
         {"1E4931", "1E400", "-1.5E-330", "-0.5E-4940", "9E28", "123456789E-30", "18446744073709551616",
          "18446744073709551615.5", "0.1000000000000000000000000001", "1.18973149535723176502E4932",
          "1.18973149535723176508E4932", "3.3621031431120935063E-4932", "3E-4932", "1E-4940",
          "3.6451995318824746025E-4951", "1.82259976594123730127E-4951", "1.82259976594123730126E-4951",
          "1.8225997659412373013E-4951"}) {
        long double value = 0;
        const long double expected = std::strtold(text, nullptr);
        ASSERT_EQ(ParseNumber(MakeShortText(text), value), !std::isinf(expected)) << text;
        if (!std::isinf(expected)) {
            EXPECT_EQ(std::memcmp(&value, &expected, 10), 0) << text << ": " << value << " against " << expected;
        }
    }
}

TEST(ParseNumber, SevenPointZeroOneFiveIsTheDoubleJustBelowIt) {
    long double value = 0;
    ASSERT_TRUE(ParseNumber(MakeShortText("7.015"), value));
    const double reading = static_cast<double>(value);
    EXPECT_EQ(reading, 7.015);
    EXPECT_LT(static_cast<long double>(reading), value) << "the nearest double lies just below the decimal value";
    EXPECT_EQ(value, 7015.0L / 1000.0L);
}

// Our choice: the caller's exception flags come back as they were, neither
// cleared nor added to by the conversion.
TEST(ParseNumber, LeavesTheCallersFloatingPointEnvironmentAlone) {
    fenv_t before;
    std::fegetenv(&before);
    std::fesetround(FE_UPWARD);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_DIVBYZERO);

    long double value = 0;
    ASSERT_TRUE(ParseNumber(MakeShortText("0.1"), value));
    // Rounded to nearest, not upward: 0.1 lies below its nearest extended value.
    EXPECT_EQ(value, 1.0L / 10.0L);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    EXPECT_FALSE(std::fetestexcept(FE_INEXACT | FE_OVERFLOW));
    ASSERT_FALSE(ParseNumber(MakeShortText("9E4940"), value));
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));
    std::fesetenv(&before);
}

// The x87 unit's own flags, which long double arithmetic raises: the
// conversion clears its flags there, never the caller's.
TEST(ParseNumber, KeepsTheFlagsThatTheCallersExtendedArithmeticRaised) {
    fenv_t before;
    std::fegetenv(&before);
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile long double one = 1.0L;
    volatile long double zero = 0.0L;
    volatile long double infinite = one / zero;
    (void)infinite;
    ASSERT_TRUE(std::fetestexcept(FE_DIVBYZERO));

    long double value = 0;
    ASSERT_TRUE(ParseNumber(MakeShortText("0.1"), value));
    EXPECT_EQ(value, 1.0L / 10.0L);
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    EXPECT_FALSE(std::fetestexcept(FE_INEXACT));
    std::fesetenv(&before);
}

TEST(ParseNumber, IgnoresTheLocale) {
    if (!std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") || std::string(std::localeconv()->decimal_point) != ",")
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    long double value = 0;
    EXPECT_TRUE(ParseNumber(MakeShortText("7.5"), value));
    EXPECT_EQ(value, 7.5L);
    EXPECT_FALSE(ParseNumber(MakeShortText("7,5"), value));
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
