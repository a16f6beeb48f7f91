// SPDX-License-Identifier: MIT
// Where the number stands in a reply line of each channel.
#include "ph_driver.h"

namespace {

// Characters from position `from` (counted from 1) on, at most `count`.
ShortText Cut(const ShortText& line, int from, int count) {
    ShortText text{};
    for (int position = from; position < from + count && position <= line.Length; ++position)
        Append(text, line.Chars[position - 1]);
    return text;
}

int FirstPointPosition(const ShortText& line) {
    for (int i = 0; i < line.Length; ++i)
        if (line.Chars[i] == '.')
            return i + 1;
    return 0;
}

} // namespace

ShortText CutReply(int16_t channel, const ShortText& line) {
    switch (channel) {
    case 0: {
        // "pH  7.02": two characters each side of the point; a point that
        // stands early means the whole line is the number.
        const int point = FirstPointPosition(line);
        return point > 4 ? Cut(line, point - 2, 5) : line;
    }
    case 1:
        return Cut(line, 5, 4);
    case 2:
        return Cut(line, 5, 2);
    default:
        return line;
    }
}

int ReplyDecimals(int16_t channel, const ShortText& line) { return NumberDecimals(CutReply(channel, line)); }
