// SPDX-License-Identifier: MIT
// What the number converter must make of a text, decided without floating
// point: the grammar of the meter's numbers, and the exact decimal value
// rounded once to the x87 extended format (64-bit significand, 15-bit
// exponent, denormals below 2^-16382, round to nearest with ties to even).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum class Verdict {
    Refused,  // the text breaks the grammar
    Overflow, // a number, but rounded it lies beyond the largest extended value
    Number,   // a number; Bytes holds its extended value
};

struct OracleAnswer {
    Verdict Kind;
    // The 10 bytes of the value as a long double holds them in memory on x86:
    // the significand (explicit integer bit) little-endian, then the biased
    // exponent with the sign in its top bit.
    std::array<uint8_t, 10> Bytes;
};

OracleAnswer DecimalOracle(std::string_view text);

// "+1.8000000000000000000p+3 (0x4002 e000000000000000)": readable in a report.
std::string DescribeExtended(const std::array<uint8_t, 10>& bytes);
