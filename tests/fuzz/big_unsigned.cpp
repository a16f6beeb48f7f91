// SPDX-License-Identifier: MIT
#include "big_unsigned.h"

namespace {

// Restores the rule that the top limb is not zero. Compare ranks by limb count first, BitLength
// reads the top limb and IsZero tests for no limbs, so each could answer wrongly on a padded
// number.
void Trim(BigUnsigned& a) {
    while (!a.Limbs.empty() && a.Limbs.back() == 0)
        a.Limbs.pop_back();
}

// a * factor + addend, in place.
void MultiplyAdd(BigUnsigned& a, uint32_t factor, uint32_t addend) {
    // The largest product plus carry, (2^32 - 1)^2 + 2^32 - 1, stays below 2^64. With no limbs the
    // loop is skipped and the addend becomes the first limb, unless it is 0, so leading zero
    // digits leave the number empty.
    uint64_t carry = addend;
    for (uint32_t& limb : a.Limbs) {
        const uint64_t product = static_cast<uint64_t>(limb) * factor + carry;
        limb = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0)
        a.Limbs.push_back(static_cast<uint32_t>(carry));
}

} // namespace

BigUnsigned FromDecimalDigits(std::string_view digits) {
    BigUnsigned result;
    for (char digit : digits)
        MultiplyAdd(result, 10, static_cast<uint32_t>(digit - '0'));
    Trim(result);
    return result;
}

BigUnsigned TenToThe(int exponent) {
    // Square and multiply: square runs through 10, 10^2, 10^4 and so on, and the set bits of the
    // exponent pick the factors. For 5, binary 101, that is 10 * 10^4.
    BigUnsigned result{{1}};
    BigUnsigned square{{10}};
    for (int rest = exponent; rest > 0; rest >>= 1) {
        if (rest & 1)
            result = Multiply(result, square);
        if (rest > 1)
            square = Multiply(square, square);
    }
    return result;
}

BigUnsigned Multiply(const BigUnsigned& a, const BigUnsigned& b) {
    if (IsZero(a) || IsZero(b))
        return {};
    BigUnsigned result;
    result.Limbs.assign(a.Limbs.size() + b.Limbs.size(), 0);
    for (size_t i = 0; i < a.Limbs.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.Limbs.size(); ++j) {
            // Cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
            const uint64_t sum = static_cast<uint64_t>(a.Limbs[i]) * b.Limbs[j] + result.Limbs[i + j] + carry;
            result.Limbs[i + j] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
        // Earlier rows reached only the limb below, so this one is still 0 and is set, not added
        // to.
        result.Limbs[i + b.Limbs.size()] = static_cast<uint32_t>(carry);
    }
    Trim(result);
    return result;
}

BigUnsigned ShiftLeft(const BigUnsigned& a, int bits) {
    if (IsZero(a))
        return {};
    const size_t whole = static_cast<size_t>(bits / 32);
    const int part = bits % 32;
    BigUnsigned result;
    result.Limbs.assign(whole + a.Limbs.size() + 1, 0);
    for (size_t i = 0; i < a.Limbs.size(); ++i) {
        // Widened so that the bits pushed out of the limb land in the upper half. For 40 bits,
        // whole is 1 and part is 8.
        const uint64_t moved = static_cast<uint64_t>(a.Limbs[i]) << part;
        result.Limbs[whole + i] |= static_cast<uint32_t>(moved);
        result.Limbs[whole + i + 1] |= static_cast<uint32_t>(moved >> 32);
    }
    Trim(result);
    return result;
}

int Compare(const BigUnsigned& a, const BigUnsigned& b) {
    if (a.Limbs.size() != b.Limbs.size())
        return a.Limbs.size() < b.Limbs.size() ? -1 : 1;
    for (size_t i = a.Limbs.size(); i-- > 0;)
        if (a.Limbs[i] != b.Limbs[i])
            return a.Limbs[i] < b.Limbs[i] ? -1 : 1;
    return 0;
}

BigUnsigned Subtract(const BigUnsigned& a, const BigUnsigned& b) {
    BigUnsigned result = a;
    int64_t borrow = 0;
    for (size_t i = 0; i < result.Limbs.size(); ++i) {
        int64_t difference = static_cast<int64_t>(result.Limbs[i]) - borrow;
        if (i < b.Limbs.size())
            difference -= b.Limbs[i];
        borrow = difference < 0 ? 1 : 0;
        result.Limbs[i] = static_cast<uint32_t>(difference + (borrow << 32));
    }
    Trim(result);
    return result;
}

int BitLength(const BigUnsigned& a) {
    if (IsZero(a))
        return 0;
    int top = 0;
    for (uint32_t limb = a.Limbs.back(); limb != 0; limb >>= 1)
        ++top;
    return static_cast<int>(a.Limbs.size() - 1) * 32 + top;
}

bool IsZero(const BigUnsigned& a) { return a.Limbs.empty(); }

// Binary long division from the top bit: before each step a is below b * 2^(bit + 1), so at most
// one subtraction is due. For 23 / 5, bit 2 takes off 20, and the quotient is 4 with 3 left in a.
uint64_t DivideSmallQuotient(BigUnsigned& a, const BigUnsigned& b) {
    uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const BigUnsigned step = ShiftLeft(b, bit);
        if (Compare(a, step) >= 0) {
            a = Subtract(a, step);
            quotient |= uint64_t{1} << bit;
        }
    }
    return quotient;
}
