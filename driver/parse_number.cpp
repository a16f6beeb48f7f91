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

    fenv_t caller;
    std::fegetenv(&caller);
    UseExtendedPrecision();
    std::feclearexcept(FE_ALL_EXCEPT);
    long double result = 0.0L;
    const bool finite =
        DecimalValue(number.digits.text, number.digits.count, number.exponent - number.fractionDigits, result);
    // Stored before the caller's settings return, so that no arithmetic on
    // the result can move past them.
    volatile long double signedResult = number.negative ? -result : result;
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(&caller);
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
