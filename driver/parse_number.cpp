// SPDX-License-Identifier: MIT
// Conversion of a text to a number, always with a point as the decimal
// separator and in the x87 extended format, whatever the locale and the
// caller's floating-point settings.
#include "ph_driver.h"

#include <algorithm>
#include <cfenv>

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

#if defined(__i386__) || defined(__x86_64__)
// What the conversion changes of the caller's floating-point state: the x87
// control word, the x87 exception flags, and (it uses no SSE arithmetic, yet
// it is checked) the SSE control and status register.
struct CallerState {
    uint16_t control;
    uint16_t status;
    uint32_t sse;
    fenv_t whole; // only when the caller had x87 flags raised
};

constexpr uint16_t X87Flags = 0x003F;
// Round to nearest, 64-bit significand, every exception masked.
constexpr uint16_t ConversionControl(uint16_t control) {
    return static_cast<uint16_t>((control & ~0x0F00u) | 0x0300u | 0x003Fu);
}

// Takes the conversion's settings, keeping the caller's. The x87 flags can
// only be cleared all at once: a caller that has some raised keeps them
// through its whole environment, saved and given back.
void UseExtendedPrecision(CallerState& caller) {
    __asm__ volatile("fnstcw %0" : "=m"(caller.control));
    __asm__ volatile("fnstsw %0" : "=m"(caller.status));
    __asm__ volatile("stmxcsr %0" : "=m"(caller.sse) : : "memory");
    if ((caller.status & X87Flags) != 0) {
        std::fegetenv(&caller.whole);
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    uint16_t control = ConversionControl(caller.control);
    if (control != caller.control)
        __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
}

void GiveBack(CallerState& caller) {
    if ((caller.status & X87Flags) != 0) {
        std::fesetenv(&caller.whole);
        return;
    }
    __asm__ volatile("fnclex" : : : "memory");
    if (ConversionControl(caller.control) != caller.control)
        __asm__ volatile("fldcw %0" : : "m"(caller.control) : "memory");
    uint32_t sse;
    __asm__ volatile("stmxcsr %0" : "=m"(sse));
    if (sse != caller.sse)
        __asm__ volatile("ldmxcsr %0" : : "m"(caller.sse) : "memory");
}
#else
struct CallerState {
    fenv_t whole;
};

// Off x86 the long double arithmetic follows the one rounding mode there is.
void UseExtendedPrecision(CallerState& caller) {
    std::fegetenv(&caller.whole);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
}

void GiveBack(CallerState& caller) { std::fesetenv(&caller.whole); }
#endif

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

// The mantissa digits, leading zeros left out.
struct Digits {
    char text[255];
    int count = 0;
    void Add(char c) {
        if (count > 0 || c != '0')
            text[count++] = c;
    }
};

// A number as the text writes it: its sign, digits, fraction digits and exponent.
struct WrittenNumber {
    bool negative = false;
    Digits digits;
    int fractionDigits = 0;
    int exponent = 0;
};

// Reads the whole text as a number; false when it is none.
bool ReadWritten(const ShortText& text, WrittenNumber& number) {
    Scan scan{text.Chars, text.Chars + text.Length};
    while (scan.Take(' ')) {
    }
    if (!scan.More())
        return false;
    number.negative = scan.Take('-');
    if (!number.negative)
        scan.Take('+');

    int taken = 0;
    for (; scan.More() && IsDigit(*scan.at); ++scan.at, ++taken)
        number.digits.Add(*scan.at);
    if (scan.Take('.')) {
        ++taken;
        for (; scan.More() && IsDigit(*scan.at); ++scan.at, ++number.fractionDigits)
            number.digits.Add(*scan.at);
    }
    if (taken == 0)
        return false;

    if (scan.Take('E') || scan.Take('e')) {
        const bool negativeExponent = scan.Take('-');
        if (!negativeExponent)
            scan.Take('+');
        const bool hex = scan.Take('$');
        const int base = hex ? 16 : 10;
        int count = 0;
        int exponent = 0;
        for (; scan.More(); ++scan.at, ++count) {
            const int digit = hex ? HexValue(*scan.at) : (IsDigit(*scan.at) ? *scan.at - '0' : -1);
            if (digit < 0)
                break;
            // Saturate: anything this large is out of bounds already.
            exponent = exponent > 100000 ? exponent : exponent * base + digit;
        }
        if (count == 0)
            return false;
        number.exponent = negativeExponent ? -exponent : exponent;
        if (number.exponent <= -ExponentBound || number.exponent >= ExponentBound)
            return false;
    }
    return !scan.More();
}

} // namespace

bool ParseNumber(const ShortText& text, long double& value) {
    WrittenNumber number;
    if (!ReadWritten(text, number))
        return false;

    CallerState caller;
    UseExtendedPrecision(caller);
    long double result = 0.0L;
    const bool finite =
        DecimalValue(number.digits.text, number.digits.count, number.exponent - number.fractionDigits, result);
    // Stored before the caller's settings return, so that no arithmetic on
    // the result can move past them.
    volatile long double signedResult = number.negative ? -result : result;
    GiveBack(caller);
    if (!finite)
        return false;
    value = signedResult;
    return true;
}

int NumberDecimals(const ShortText& text) {
    WrittenNumber number;
    if (!ReadWritten(text, number))
        return -1;
    return std::max(0, number.fractionDigits - number.exponent);
}
