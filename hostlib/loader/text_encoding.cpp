#include "text_encoding.h"
// SPDX-License-Identifier: MIT

#include <cstdint>

namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the high half is Latin-1.
constexpr char32_t HighControls[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Three bytes are the longest form needed, since no code point passed in exceeds 0xFFFD. The euro
// sign, 0x20AC, becomes E2 82 AC; the degree sign, 0xB0, becomes C2 B0.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        // A plain char may be signed; without the cast, high bytes could be negative and miss the
        // table's range.
        const auto byte = static_cast<uint8_t>(c);
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : byte);
    }
    return out;
}

std::string Printable(std::string_view text) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8 characters whole. ESC,
        // 27, becomes \x1B: high digit 1, low digit 11.
        if (code >= 32 && code != 127) {
            shown += c;
            continue;
        }
        shown += "\\x";
        shown += Digits[code >> 4];
        shown += Digits[code & 15];
    }
    return shown;
}
