// SPDX-License-Identifier: MIT
// The fuzzer's oracle itself: its grammar decisions, and its rounding against
// the C library's strtold, which rounds decimal texts correctly to the same
// extended format, denormals and overflow included.
#include "decimal_oracle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The value strtold gives for a C text, as the oracle describes values.
OracleAnswer ByStrtold(const std::string& text) {
    errno = 0;
    const long double value = std::strtold(text.c_str(), nullptr);
    if (std::isinf(value))
        return {Verdict::Overflow, {}};
    OracleAnswer answer{Verdict::Number, {}};
    std::memcpy(answer.Bytes.data(), &value, answer.Bytes.size());
    return answer;
}

void ExpectSame(const OracleAnswer& oracle, const OracleAnswer& reference, const std::string& text) {
    ASSERT_EQ(oracle.Kind, reference.Kind) << text;
    if (oracle.Kind == Verdict::Number) {
        EXPECT_EQ(DescribeExtended(oracle.Bytes), DescribeExtended(reference.Bytes)) << text;
    }
}

struct GrammarCase {
    const char* text;
    bool accepted;
};

TEST(DecimalOracle, AcceptsExactlyTheMetersNumbers) {
    const GrammarCase cases[] = {
        {"", false},        {"   ", false},    {"7.02", true},     {"  7.02", true},      {"7.02 ", false},
        {"+42", true},      {"-123", true},    {".", true},        {"-.", true},          {"+.e-3", true},
        {"5.", true},       {".5", true},      {"-", false},       {"--1", false},        {"+-1", false},
        {"- 1", false},     {"7,02", false},   {"1E", false},      {"1E+", false},        {"1e-", false},
        {"1E$", false},     {"1E$G", false},   {"1E$-2", false},   {"1E-$2", true},       {"1E$aF", true},
        {"E5", false},      {".E5", true},     {"1E4998", true},   {"1E4999", false},     {"1E-4998", true},
        {"1E-4999", false}, {"1E$1386", true}, {"1E$1387", false}, {"0E000004998", true}, {"1E99999999999", false},
        {"\t1", false},     {"1.2.3", false},  {"1E2E3", false},   {"pH  7.02", false},
    };
    for (const GrammarCase& c : cases)
        EXPECT_EQ(DecimalOracle(c.text).Kind != Verdict::Refused, c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(DecimalOracle(std::string_view("1\0", 2)).Kind, Verdict::Refused);
}

TEST(DecimalOracle, ZeroKeepsItsSignWhateverTheExponent) {
    for (const char* text : {"0", ".", "0E4998", "000.000E-4998", "-0", "-.", "-0E$1386"}) {
        const OracleAnswer answer = DecimalOracle(text);
        ASSERT_EQ(answer.Kind, Verdict::Number) << text;
        const bool negative = text[0] == '-';
        EXPECT_EQ(DescribeExtended(answer.Bytes), negative ? "-0x0000000000000000 * 2^-16445 (exponent field 0x0000)"
                                                           : "+0x0000000000000000 * 2^-16445 (exponent field 0x0000)");
    }
}

TEST(DecimalOracle, RoundsLikeStrtoldAtTheEdgesOfTheFormat) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.1", "0.1"},
        {"7.015", "7.015"},
        {"-1.5E-330", "-1.5e-330"},
        // 2^64 + 1 and 2^64 + 3 lie halfway between two neighbours: ties to even.
        {"18446744073709551617", "18446744073709551617"},
        {"18446744073709551619", "18446744073709551619"},
        {"1E$A", "1e10"},
        // The largest finite value, and the texts just below and above the
        // point where rounding reaches infinity.
        {"1.18973149535723176502E4932", "1.18973149535723176502e4932"},
        {"1.189731495357231765053511589829488667E4932", "1.189731495357231765053511589829488667e4932"},
        {"1.189731495357231765085759326628007016E4932", "1.189731495357231765085759326628007016e4932"},
        {"1.18973149535723176509E4932", "1.18973149535723176509e4932"},
        {"2E4932", "2e4932"},
        {"9E4940", "9e4940"},
        // Normal and denormal range, smallest denormal and half of it.
        {"3.36210314311209350626E-4932", "3.36210314311209350626e-4932"},
        {"1E-4940", "1e-4940"},
        {"3.6E-4951", "3.6e-4951"},
        {"3.64519953188247460253E-4951", "3.64519953188247460253e-4951"},
        {"1.82259976594123730126E-4951", "1.82259976594123730126e-4951"},
        {"1.8225997659412373013E-4951", "1.8225997659412373013e-4951"},
        {"1E-4951", "1e-4951"},
        {"-1E-4998", "-1e-4998"},
    };
    for (const auto& [text, c] : cases)
        ExpectSame(DecimalOracle(text), ByStrtold(c), text);
}

// Texts with many digits and exponents all over the range, some written with
// a hexadecimal exponent, against strtold on the same digits.
TEST(DecimalOracle, RoundsLikeStrtoldAcrossTheRange) {
    uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&state](uint64_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % bound;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string digits(1 + next(45), '0');
        for (char& digit : digits)
            digit = static_cast<char>('0' + next(10));
        const size_t point = next(digits.size() + 1);
        // A third anywhere, a third near overflow, a third near and below the denormals.
        const int exponent = i % 3 == 0   ? static_cast<int>(next(9997)) - 4998
                             : i % 3 == 1 ? 4890 + static_cast<int>(next(109))
                                          : -4998 + static_cast<int>(next(109));
        const std::string mantissa = digits.substr(0, point) + "." + digits.substr(point);
        char hex[16];
        std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(std::abs(exponent)));
        const std::string written =
            mantissa + "E" + (exponent < 0 ? "-" : "") + (i % 2 ? hex : std::to_string(std::abs(exponent)));
        ExpectSame(DecimalOracle(written), ByStrtold(mantissa + "e" + std::to_string(exponent)), written);
    }
}

} // namespace
