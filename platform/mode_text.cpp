// SPDX-License-Identifier: MIT
// Parsers of device names and mode texts.
#include "mode_text.h"

#include <cstddef>

namespace comm {

namespace {

// The line rates that termios offers on Linux; 134 stands for 134.5.
constexpr uint32_t LineRates[] = {50,      75,      110,     134,     150,     200,    300,     600,
                                  1200,    1800,    2400,    4800,    9600,    19200,  38400,   57600,
                                  115200,  230400,  460800,  500000,  576000,  921600, 1000000, 1152000,
                                  1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

// Plain ASCII arithmetic, so the process's locale has no say in which letters match.
char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads "COMn" at text and moves text past it.
bool TakeDeviceName(const char*& text, int& port) {
    // The tests stop at the first mismatch, so a text shorter than three characters is never read
    // past its terminating zero.
    if (UpperCase(text[0]) != 'C' || UpperCase(text[1]) != 'O' || UpperCase(text[2]) != 'M')
        return false;
    // With ComPortCount at 4 this takes '1' to '4'; the terminating zero lies below '1' and is
    // refused too.
    if (text[3] < '1' || text[3] > '0' + ComPortCount)
        return false;
    port = text[3] - '0';
    text += 4;
    return true;
}

bool TakeChar(const char*& text, char expected) {
    if (*text != expected)
        return false;
    ++text;
    return true;
}

// Reads a decimal number without sign or leading zero; seven digits cover
// every line rate, so a longer number is refused before it can overflow.
bool TakeNumber(const char*& text, uint32_t& number) {
    constexpr int MaxDigits = 7;
    // "09600" is refused here, while a lone "0" passes and is left for IsLineRate to turn down.
    if (!IsDigit(text[0]) || (text[0] == '0' && IsDigit(text[1])))
        return false;
    uint32_t value = 0;
    int digits = 0;
    for (; IsDigit(*text); ++text) {
        // The count is checked before the digit is added, so value never exceeds 9999999.
        if (++digits > MaxDigits)
            return false;
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    }
    number = value;
    return true;
}

bool IsLineRate(uint32_t baud) {
    for (uint32_t rate : LineRates)
        if (rate == baud)
            return true;
    return false;
}

bool TakeParity(const char*& text, char& parity) {
    const char letter = UpperCase(*text);
    if (letter != 'N' && letter != 'E' && letter != 'O' && letter != 'M' && letter != 'S')
        return false;
    parity = letter;
    ++text;
    return true;
}

bool TakeDataBits(const char*& text, uint8_t& bits) {
    if (text[0] < '5' || text[0] > '8')
        return false;
    bits = static_cast<uint8_t>(text[0] - '0');
    ++text;
    return true;
}

// "1", "1.5" or "2", as the DCB codes 0, 1 and 2.
bool TakeStopBits(const char*& text, uint8_t& code) {
    // The longest form is tried first: taking "1" from "1.5" would leave ".5" behind, and the
    // whole text would be refused.
    if (text[0] == '1' && text[1] == '.' && text[2] == '5') {
        code = 1;
        text += 3;
    } else if (text[0] == '1') {
        code = 0;
        ++text;
    } else if (text[0] == '2') {
        code = 2;
        ++text;
    } else {
        return false;
    }
    return true;
}

} // namespace

bool ParseDeviceName(const char* name, int& port) {
    int parsed = 0;
    // The name must end where TakeDeviceName stopped: "COM12" is taken as far as "COM1", and the
    // '2' left over refuses it.
    if (!name || !TakeDeviceName(name, parsed) || *name != '\0')
        return false;
    port = parsed;
    return true;
}

bool ParseModeText(const char* text, DCB& dcb, int& port) {
    if (!text)
        return false;
    int parsedPort = 0;
    // Parsing fills locals, so a text that fails halfway leaves the caller's dcb and port
    // untouched; the empty braces also zero the fields that no parser sets.
    DCB parsed{};
    uint32_t baud = 0;
    // The order of the calls is the grammar: each one leaves text at the start of the next field,
    // and the first failure ends the chain. "COM2 9600,N,8,1" gives port 2, baud 9600, Parity 'N',
    // ByteSize 8 and StopBits 0.
    if (!TakeDeviceName(text, parsedPort) || !TakeChar(text, ' ') || !TakeNumber(text, baud) || !IsLineRate(baud) ||
        !TakeChar(text, ',') || !TakeParity(text, parsed.Parity) || !TakeChar(text, ',') ||
        !TakeDataBits(text, parsed.ByteSize) || !TakeChar(text, ',') || !TakeStopBits(text, parsed.StopBits) ||
        *text != '\0')
        return false;
    parsed.BaudRate = baud;
    dcb = parsed;
    port = parsedPort;
    return true;
}

} // namespace comm
