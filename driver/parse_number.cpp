// Conversion of a text to a number, always with a point as the decimal
// separator and in the x87 extended format, whatever the locale and the
// caller's floating-point settings.
#include "ph_driver.h"

#include <cfenv>
#include <cmath>

namespace {

constexpr int ExponentBound = 4999; // exclusive, either sign

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Round to nearest, 64-bit significand, every exception masked. The x87
// control word alone: the conversion uses no SSE arithmetic, and not every
// C runtime gives the SSE control register back on fesetenv.
void UseExtendedPrecision() {
#if defined(__i386__) || defined(__x86_64__)
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = static_cast<uint16_t>((control & ~0x0F00u) | 0x0300u | 0x003Fu);
    __asm__ volatile("fldcw %0" : : "m"(control));
#else
    // Off x86 the long double arithmetic follows the one rounding mode there is.
    std::fesetround(FE_TONEAREST);
#endif
}

// 10^n, exact up to n = 27 (5^27 still fits the 64-bit significand).
long double PowerOfTen(int n) {
    if (n > 27)
        return powl(10.0L, n);
    long double power = 1.0L;
    for (int i = 0; i < n; ++i)
        power *= 10.0L;
    return power;
}

// digits * 10^k, with one rounding whenever the power is exact.
long double Scale(long double digits, int k) {
    // Steps of 10^4000 keep the power itself inside the format's range.
    while (k > 4000) {
        digits *= 1e4000L;
        k -= 4000;
    }
    while (k < -4000) {
        digits /= 1e4000L;
        k += 4000;
    }
    return k >= 0 ? digits * PowerOfTen(k) : digits / PowerOfTen(-k);
}

struct Scan {
    const char* at;
    const char* end;
    bool More() const { return at < end; }
    bool Take(char c) {
        if (More() && *at == c) {
            ++at;
            return true;
        }
        return false;
    }
};

// The mantissa digits as an integer; digits past the 19th that the integer
// cannot hold are dropped and counted in `dropped`.
struct Digits {
    uint64_t value = 0;
    int significant = 0;
    int dropped = 0;
    void Add(char c) {
        if (value == 0 && c == '0')
            return;
        if (significant < 19) {
            value = value * 10 + static_cast<uint64_t>(c - '0');
            ++significant;
        } else {
            ++dropped;
        }
    }
};

} // namespace

bool ParseNumber(const ShortText& text, long double& value) {
    Scan scan{text.Chars, text.Chars + text.Length};
    while (scan.Take(' ')) {
    }
    if (!scan.More())
        return false;
    const bool negative = scan.Take('-');
    if (!negative)
        scan.Take('+');

    Digits digits;
    int taken = 0;
    int fractionDigits = 0;
    for (; scan.More() && IsDigit(*scan.at); ++scan.at, ++taken)
        digits.Add(*scan.at);
    if (scan.Take('.')) {
        ++taken;
        for (; scan.More() && IsDigit(*scan.at); ++scan.at, ++fractionDigits)
            digits.Add(*scan.at);
    }
    if (taken == 0)
        return false;

    int exponent = 0;
    if (scan.Take('E') || scan.Take('e')) {
        const bool negativeExponent = scan.Take('-');
        if (!negativeExponent)
            scan.Take('+');
        const bool hex = scan.Take('$');
        const int base = hex ? 16 : 10;
        int count = 0;
        for (; scan.More(); ++scan.at, ++count) {
            const int digit = hex ? HexValue(*scan.at) : (IsDigit(*scan.at) ? *scan.at - '0' : -1);
            if (digit < 0)
                break;
            // Saturate: anything this large is out of bounds already.
            exponent = exponent > 100000 ? exponent : exponent * base + digit;
        }
        if (count == 0)
            return false;
        if (negativeExponent)
            exponent = -exponent;
        if (exponent <= -ExponentBound || exponent >= ExponentBound)
            return false;
    }
    if (scan.More())
        return false;

    fenv_t caller;
    std::fegetenv(&caller);
    UseExtendedPrecision();
    std::feclearexcept(FE_ALL_EXCEPT);
    long double result = 0.0L;
    if (digits.value != 0)
        result = Scale(static_cast<long double>(digits.value), exponent - fractionDigits + digits.dropped);
    const bool overflow = std::isinf(result);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(&caller);
    if (overflow)
        return false;
    value = negative ? -result : result;
    return true;
}
