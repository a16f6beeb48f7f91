/*
 * Tests for a terminal and writes the bytes through stdio, with no conversion.
 */
#include "console.h"

#include <unistd.h>

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

bool WriteStream(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}
