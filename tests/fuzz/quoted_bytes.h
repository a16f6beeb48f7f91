// SPDX-License-Identifier: MIT
// Bytes as a C string literal, for the reports of the fuzzing harnesses.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string Quoted(std::string_view bytes) {
    std::string quoted = "\"";
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code < 127 && c != '"' && c != '\\') {
            quoted += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", code);
            quoted += escape;
        }
    }
    return quoted + "\"";
}
