// SPDX-License-Identifier: MIT
// What the companion library's C functions share about their arguments: the
// ports they take and the caller's buffers they fill.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

constexpr int PortLimit = 4;

inline bool PortInRange(int port) { return port >= 1 && port <= PortLimit; }

// Copies the text into the caller's buffer of size bytes, cut to fit and
// NUL-terminated; nothing for a buffer of no size.
inline void CopyText(char* buffer, size_t size, std::string_view text) {
    if (size == 0)
        return;
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}
