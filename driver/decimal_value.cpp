// SPDX-License-Identifier: MIT
// The value of a decimal D × 10^k in the x87 extended format, rounded once
// to nearest (ties to even) from the exact value. Where D and 10^|k| are both
// exact in the format, one multiplication or division of the floating-point
// unit does it; every other value is rounded with integer arithmetic.
#include "ph_driver.h"

#include <cmath>

namespace {

constexpr int ExactPowers = 27;        // 10^27: 5^27 still fits the 64-bit significand
constexpr int SignificandBits = 64;    // with its explicit integer bit
constexpr int LowestExponent = -16445; // of the significand's last bit: denormals end there
constexpr int HighestExponent = 16320; // the same, at the largest finite value

// Decimal magnitudes beyond which no arithmetic is needed: from 10^4933 on the
// value overflows; below 10^-4951 it lies under half the smallest denormal
// (2^-16446 = 1.8E-4951) and rounds to zero.
constexpr int OverflowDecade = 4933;
constexpr int ZeroDecade = -4951;

// An unsigned integer of fixed size, least significant word first. 600 words
// hold the largest operand: 10^5206 (the divisor of 255 digits at the lowest
// exponent) scaled by 2^65, or D of 255 digits shifted by 16446 bits.
struct Wide {
    static constexpr int Capacity = 600;
    uint32_t word[Capacity];
    int used = 0; // word[used - 1] is not 0
};

void Set(Wide& n, uint32_t value) {
    n.word[0] = value;
    n.used = value ? 1 : 0;
}

void MultiplyAdd(Wide& n, uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; i < n.used; ++i) {
        const uint64_t product = static_cast<uint64_t>(n.word[i]) * factor + carry;
        n.word[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry)
        n.word[n.used++] = static_cast<uint32_t>(carry);
}

void MultiplyByPowerOfTen(Wide& n, int exponent) {
    for (; exponent >= 9; exponent -= 9)
        MultiplyAdd(n, 1'000'000'000u, 0);
    uint32_t rest = 1;
    for (; exponent > 0; --exponent)
        rest *= 10;
    MultiplyAdd(n, rest, 0);
}

int BitLength(const Wide& n) {
    if (n.used == 0)
        return 0;
    int bits = (n.used - 1) * 32;
    for (uint32_t top = n.word[n.used - 1]; top; top >>= 1)
        ++bits;
    return bits;
}

void ShiftLeft(Wide& n, int bits) {
    if (n.used == 0 || bits == 0)
        return;
    const int words = bits / 32;
    const int rest = bits % 32;
    n.word[n.used + words] = 0;
    for (int i = n.used - 1; i >= 0; --i) {
        const uint64_t moved = static_cast<uint64_t>(n.word[i]) << rest;
        n.word[i + words + 1] |= static_cast<uint32_t>(moved >> 32);
        n.word[i + words] = static_cast<uint32_t>(moved);
    }
    for (int i = 0; i < words; ++i)
        n.word[i] = 0;
    n.used += words + 1;
    while (n.used > 0 && n.word[n.used - 1] == 0)
        --n.used;
}

void ShiftRightOne(Wide& n) {
    for (int i = 0; i < n.used; ++i)
        n.word[i] = (n.word[i] >> 1) | (i + 1 < n.used ? n.word[i + 1] << 31 : 0);
    if (n.used > 0 && n.word[n.used - 1] == 0)
        --n.used;
}

int Compare(const Wide& a, const Wide& b) {
    if (a.used != b.used)
        return a.used < b.used ? -1 : 1;
    for (int i = a.used - 1; i >= 0; --i) {
        if (a.word[i] != b.word[i])
            return a.word[i] < b.word[i] ? -1 : 1;
    }
    return 0;
}

// a -= b, with a >= b.
void Subtract(Wide& a, const Wide& b) {
    int64_t borrow = 0;
    for (int i = 0; i < a.used; ++i) {
        const int64_t difference = static_cast<int64_t>(a.word[i]) - (i < b.used ? b.word[i] : 0) - borrow;
        a.word[i] = static_cast<uint32_t>(difference);
        borrow = difference < 0 ? 1 : 0;
    }
    while (a.used > 0 && a.word[a.used - 1] == 0)
        --a.used;
}

// digits × 10^k as numerator / denominator, rounded to a significand q and
// the exponent of its last bit: the value is q × 2^exponent.
void RoundExactly(const char* digits, int count, int k, uint64_t& q, int& exponent) {
    Wide numerator;
    Wide denominator;
    Set(numerator, 0);
    for (int i = 0; i < count; ++i)
        MultiplyAdd(numerator, 10, static_cast<uint32_t>(digits[i] - '0'));
    Set(denominator, 1);
    if (k >= 0)
        MultiplyByPowerOfTen(numerator, k);
    else
        MultiplyByPowerOfTen(denominator, -k);

    // The quotient numerator / (denominator × 2^exponent) then lies in
    // [2^63, 2^65): the significand and at most one bit more.
    exponent = BitLength(numerator) - BitLength(denominator) - SignificandBits;
    if (exponent < LowestExponent)
        exponent = LowestExponent; // a denormal: fewer bits of significand
    if (exponent >= 0)
        ShiftLeft(denominator, exponent);
    else
        ShiftLeft(numerator, -exponent);
    Wide step = denominator;
    ShiftLeft(step, SignificandBits);
    if (Compare(numerator, step) >= 0) {
        ++exponent;
        ShiftLeft(denominator, 1);
    }

    // Long division, one bit of the quotient at a time.
    step = denominator;
    ShiftLeft(step, SignificandBits - 1);
    q = 0;
    for (int bit = SignificandBits - 1; bit >= 0; --bit) {
        if (Compare(numerator, step) >= 0) {
            Subtract(numerator, step);
            q |= uint64_t{1} << bit;
        }
        ShiftRightOne(step);
    }

    // The remainder against half the divisor decides the rounding.
    ShiftLeft(numerator, 1);
    const int half = Compare(numerator, denominator);
    if (half > 0 || (half == 0 && (q & 1))) {
        if (++q == 0) {
            q = uint64_t{1} << (SignificandBits - 1);
            ++exponent;
        }
    }
}

long double PowerOfTen(int n) {
    long double power = 1.0L;
    for (int i = 0; i < n; ++i)
        power *= 10.0L;
    return power;
}

} // namespace

bool DecimalValue(const char* digits, int count, int k, long double& value) {
    // Trailing zeros move into the exponent; they may bring D into the fast path.
    while (count > 0 && digits[count - 1] == '0') {
        --count;
        ++k;
    }
    if (count == 0) {
        value = 0.0L;
        return true;
    }
    if (count - 1 + k >= OverflowDecade)
        return false;
    if (count + k <= ZeroDecade) {
        value = 0.0L;
        return true;
    }
    if (count <= 19 && k >= -ExactPowers && k <= ExactPowers) {
        uint64_t d = 0;
        for (int i = 0; i < count; ++i)
            d = d * 10 + static_cast<uint64_t>(digits[i] - '0');
        const long double exact = static_cast<long double>(d);
        value = k >= 0 ? exact * PowerOfTen(k) : exact / PowerOfTen(-k);
        return true;
    }
    uint64_t q = 0;
    int exponent = 0;
    RoundExactly(digits, count, k, q, exponent);
    if (exponent > HighestExponent)
        return false;
    if (q == 0) {
        value = 0.0L;
        return true;
    }
    // Exact: q has at most 64 bits and q × 2^exponent is representable.
    value = ldexpl(static_cast<long double>(q), exponent);
    return true;
}
