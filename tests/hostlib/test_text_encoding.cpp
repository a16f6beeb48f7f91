// SPDX-License-Identifier: MIT
// The drivers' Windows-1252 texts as UTF-8.
#include "text_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(CliTextEncoding, ConvertsTheCodePage) {
    const struct {
        std::string cp1252;
        std::string utf8;
    } cases[] = {
        {"pH", "pH"},
        {"\xB0"
         "C*10",
         "\xC2\xB0"
         "C*10"}, // degree sign, Latin-1 half
        {"pHm\xE8tre d\xE9"
         "cembre",
         "pHm\xC3\xA8tre d\xC3\xA9"
         "cembre"},
        {"\x80 \x9F \xFF", "\xE2\x82\xAC \xC5\xB8 \xC3\xBF"}, // euro and Y diaeresis: the 0x80-0x9F table
        {"\x81\x8D\x8F\x90\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // undefined bytes
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8) << c.cp1252;
}

} // namespace
