// SPDX-License-Identifier: MIT
#include "decimal_oracle.h"

#include "big_unsigned.h"

#include <cstdio>
#include <optional>

namespace {

constexpr int ExponentLimit = 4999; // excluded, either sign
constexpr int ExponentBias = 16383;
// Field 32767 is left out: it stands for infinity and NaN.
constexpr int MaxBiasedExponent = 32766;
// Weight of the last significand bit of a denormal, and of the smallest normal.
constexpr int LowestBinaryExponent = 1 - ExponentBias - 63;

// A text that the grammar accepts: sign, every mantissa digit in order, how
// many of them follow the point, and the exponent.
struct Decimal {
    bool Negative = false;
    // The value is Digits * 10^(Exponent - FractionDigits): 12.50E1 gives 1250, 2 and 1, so 1250 *
    // 10^-1 = 125.
    std::string Digits;
    int FractionDigits = 0;
    int Exponent = 0;
};

bool Decimal09(char c) { return c >= '0' && c <= '9'; }

int Hex(char c) {
    if (Decimal09(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts only if the whole text is used up: spaces may lead, but one at the end, or any other
// leftover character, refuses it.
std::optional<Decimal> ReadDecimal(std::string_view text) {
    size_t at = 0;
    const auto next = [&](char c) { return at < text.size() && text[at] == c; };
    while (next(' '))
        ++at;
    if (at == text.size())
        return std::nullopt;

    Decimal number;
    if (next('+') || next('-'))
        number.Negative = text[at++] == '-';
    bool point = false;
    while (at < text.size() && Decimal09(text[at]))
        number.Digits += text[at++];
    if (next('.')) {
        point = true;
        ++at;
        for (; at < text.size() && Decimal09(text[at]); ++number.FractionDigits)
            number.Digits += text[at++];
    }
    // A lone point passes and leaves Digits empty, which DecimalOracle answers as zero; a sign
    // alone is refused.
    if (number.Digits.empty() && !point)
        return std::nullopt;

    if (next('E') || next('e')) {
        ++at;
        bool negative = false;
        if (next('+') || next('-'))
            negative = text[at++] == '-';
        int base = 10;
        // A $ after the exponent's sign switches to hexadecimal digits, so E$10 is 16.
        if (next('$')) {
            base = 16;
            ++at;
        }
        int magnitude = 0;
        int count = 0;
        for (; at < text.size(); ++at, ++count) {
            const int digit = base == 16 ? Hex(text[at]) : (Decimal09(text[at]) ? text[at] - '0' : -1);
            if (digit < 0)
                break;
            // Past the limit every further digit keeps it past.
            if (magnitude < ExponentLimit)
                magnitude = magnitude * base + digit;
        }
        // Refused whatever the mantissa, so 0E4999 is no number either; 1E and 1E+ fail for want
        // of a digit.
        if (count == 0 || magnitude >= ExponentLimit)
            return std::nullopt;
        number.Exponent = negative ? -magnitude : magnitude;
    }
    if (at != text.size())
        return std::nullopt;
    return number;
}

OracleAnswer Encode(bool negative, int biasedExponent, uint64_t significand) {
    OracleAnswer answer{Verdict::Number, {}};
    for (int i = 0; i < 8; ++i)
        answer.Bytes[i] = static_cast<uint8_t>(significand >> (8 * i));
    const unsigned top = static_cast<unsigned>(biasedExponent) | (negative ? 0x8000u : 0u);
    answer.Bytes[8] = static_cast<uint8_t>(top);
    answer.Bytes[9] = static_cast<uint8_t>(top >> 8);
    return answer;
}

// numerator / denominator rounded once to the extended format.
OracleAnswer RoundQuotient(bool negative, const BigUnsigned& numerator, const BigUnsigned& denominator) {
    // floor(log2(numerator / denominator)).
    int log2 = BitLength(numerator) - BitLength(denominator);
    // The bit lengths give the logarithm or one more. For 5 / 3 they give 3 - 2 = 1, but 5 is
    // below 3 * 2, so it is 0. Only left shifts are used, so no bit is lost.
    const bool below = log2 >= 0 ? Compare(numerator, ShiftLeft(denominator, log2)) < 0
                                 : Compare(ShiftLeft(numerator, -log2), denominator) < 0;
    if (below)
        --log2;
    // Weight of the last significand bit: 64 bits for a normal, fewer for a denormal.
    int weight = log2 - 63;
    // The floor leaves a tiny value with a quotient below 2^63; otherwise the quotient lies in
    // [2^63, 2^64) and fits DivideSmallQuotient.
    if (weight < LowestBinaryExponent)
        weight = LowestBinaryExponent;
    BigUnsigned scaled = weight < 0 ? ShiftLeft(numerator, -weight) : numerator;
    const BigUnsigned divisor = weight > 0 ? ShiftLeft(denominator, weight) : denominator;
    uint64_t significand = DivideSmallQuotient(scaled, divisor);

    // scaled now holds the remainder; twice that against the divisor tells below, at or above half
    // a unit. A tie rounds up only from an odd significand.
    const int half = Compare(ShiftLeft(scaled, 1), divisor);
    if (half > 0 || (half == 0 && (significand & 1))) {
        // Rounding up from all ones wraps to 0; the value is then 2^64 units, written as 2^63
        // units of twice the weight.
        if (++significand == 0) {
            significand = uint64_t{1} << 63;
            ++weight;
        }
    }
    // Tested after rounding: a denormal that rounds up to 2^63 goes on as the smallest normal,
    // with exponent field 1.
    if (significand >> 63 == 0)
        return Encode(negative, 0, significand); // denormal or zero
    const int biased = weight + 63 + ExponentBias;
    if (biased > MaxBiasedExponent)
        return {Verdict::Overflow, {}};
    return Encode(negative, biased, significand);
}

} // namespace

OracleAnswer DecimalOracle(std::string_view text) {
    const std::optional<Decimal> number = ReadDecimal(text);
    if (!number)
        return {Verdict::Refused, {}};
    // Leading zeros must go, or count would overstate the magnitude in the range checks below. For
    // 0.05 the digits are 5, count is 1 and power is -2, so the value lies in [0.01, 0.1).
    const size_t first = number->Digits.find_first_not_of('0');
    // Zero keeps its sign and never reaches RoundQuotient.
    if (first == std::string::npos)
        return Encode(number->Negative, 0, 0);
    const std::string_view digits = std::string_view(number->Digits).substr(first);
    const int count = static_cast<int>(digits.size());
    const int power = number->Exponent - number->FractionDigits;

    // The value lies in [10^(count - 1 + power), 10^(count + power)). The largest
    // extended value is about 1.19e4932; half the smallest denormal, 2^-16446,
    // about 1.82e-4951. Beyond these the magnitude alone decides.
    if (count - 1 + power >= 4933)
        return {Verdict::Overflow, {}};
    if (count + power <= -4951)
        return Encode(number->Negative, 0, 0);

    // Both branches pass on an exact fraction, 7.02 as 702 / 100, so the only rounding is the one
    // in RoundQuotient.
    const BigUnsigned mantissa = FromDecimalDigits(digits);
    if (power >= 0)
        return RoundQuotient(number->Negative, Multiply(mantissa, TenToThe(power)), BigUnsigned{{1}});
    return RoundQuotient(number->Negative, mantissa, TenToThe(-power));
}

std::string DescribeExtended(const std::array<uint8_t, 10>& bytes) {
    uint64_t significand = 0;
    for (int i = 7; i >= 0; --i)
        significand = significand << 8 | bytes[i];
    const unsigned top = bytes[8] | static_cast<unsigned>(bytes[9]) << 8;
    const unsigned biased = top & 0x7FFF;
    // Field 0 has the same weight as field 1; denormals differ only in lacking the top significand
    // bit.
    const int weight = (biased == 0 ? 1 : static_cast<int>(biased)) - ExponentBias - 63;
    char text[96];
    std::snprintf(text, sizeof text, "%c0x%016llx * 2^%d (exponent field 0x%04x)", top & 0x8000 ? '-' : '+',
                  static_cast<unsigned long long>(significand), weight, biased);
    return text;
}
