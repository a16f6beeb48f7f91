// SPDX-License-Identifier: MIT
// Length-counted byte string of at most 255 bytes, used for commands,
// received lines and the texts handed to the platform.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint8_t ShortTextCapacity = 255;

struct ShortText {
    uint8_t Length;
    char Chars[ShortTextCapacity];
};

// The first 255 bytes of text.
inline ShortText MakeShortText(std::string_view text) {
    ShortText result{};
    result.Length = static_cast<uint8_t>(text.size() < 255 ? text.size() : 255);
    for (uint8_t i = 0; i < result.Length; ++i)
        result.Chars[i] = text[i];
    return result;
}

inline std::string_view View(const ShortText& text) { return {text.Chars, text.Length}; }

// Appends one byte; a full text stays as it is.
inline void Append(ShortText& text, char byte) {
    if (text.Length < 255)
        text.Chars[text.Length++] = byte;
}
