// SPDX-License-Identifier: MIT
// Arbitrary-precision unsigned integers: just what exact decimal to binary
// rounding needs (building from digits, powers of ten, products, shifts,
// comparison, subtraction and a small quotient).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Little-endian 32-bit limbs, no zero limb at the top; zero has no limbs.
struct BigUnsigned {
    std::vector<uint32_t> Limbs;
};

// The integer that a string of decimal digits '0' to '9' writes.
BigUnsigned FromDecimalDigits(std::string_view digits);

BigUnsigned TenToThe(int exponent);
BigUnsigned Multiply(const BigUnsigned& a, const BigUnsigned& b);
BigUnsigned ShiftLeft(const BigUnsigned& a, int bits);

// Negative, zero or positive as a is less than, equal to or greater than b.
int Compare(const BigUnsigned& a, const BigUnsigned& b);

// a - b; b must not be greater than a.
BigUnsigned Subtract(const BigUnsigned& a, const BigUnsigned& b);

// Number of significant bits; 0 for zero.
int BitLength(const BigUnsigned& a);

bool IsZero(const BigUnsigned& a);

// floor(a / b) for a quotient below 2^64, with the remainder left in a.
// b must not be zero and a must be less than b * 2^64.
uint64_t DivideSmallQuotient(BigUnsigned& a, const BigUnsigned& b);
