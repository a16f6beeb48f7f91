// SPDX-License-Identifier: MIT
// The drivers' texts are Windows-1252; terminals, files and JSON want UTF-8.
#pragma once

#include <string>
#include <string_view>

// Converts Windows-1252 bytes to UTF-8. The five bytes that the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);

// The text with each control character (bytes 0 to 31 and 127) written as
// \xHH, so that a device name from the environment that holds an ESC or a
// newline cannot reach a terminal or a line-based file as such.
std::string Printable(std::string_view text);
