// SPDX-License-Identifier: MIT
#include "trend_line.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Turns numbers into block characters: TrendLine scales a series to eight heights, BigDigits puts
// a text together from glyphs of three rows. Both give UTF-8, so their byte length is greater than
// their width.
const char* const Blocks[] = {"\xE2\x96\x81", "\xE2\x96\x82", "\xE2\x96\x83", "\xE2\x96\x84",
                              "\xE2\x96\x85", "\xE2\x96\x86", "\xE2\x96\x87", "\xE2\x96\x88"}; // ▁ to █

// Each glyph in three rows of three cells, a blank column between two; '#' full block, '^' upper half, '_' lower half.
constexpr std::string_view Glyphs = "0123456789-. ";
// One entry per character of Glyphs, in the same order, since BigDigits uses a position found
// there as the index here.
const char* const Rows[][3] = {
    {"#^#", "# #", "^^^"}, {" # ", " # ", " ^ "}, {"^^#", "#^^", "^^^"}, {"^^#", " ^#", "^^^"}, {"# #", "^^#", "  ^"},
    {"#^^", "^^#", "^^^"}, {"#^^", "#^#", "^^^"}, {"^^#", "  #", "  ^"}, {"#^#", "#^#", "^^^"}, {"#^#", "^^#", "^^^"},
    {"   ", "^^^", "   "}, {"   ", "   ", " _ "}, {"   ", "   ", "   "}};

std::string Cells(const char* row) {
    std::string out;
    for (const char* c = row; *c; ++c)
        out += *c == '#' ? "\xE2\x96\x88" : *c == '^' ? "\xE2\x96\x80" : *c == '_' ? "\xE2\x96\x84" : " ";
    return out;
}

} // namespace

std::string TrendLine(const std::vector<double>& values) {
    double low = INFINITY, high = -INFINITY;
    for (double v : values) {
        // NaN and infinities stay out of the range, as an infinite bound would spoil the scale for
        // the other values.
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    std::string line;
    for (double v : values) {
        if (!std::isfinite(v)) {
            line += ' ';
            continue;
        }
        // Maps low to 0 and high to 7: for 10, 15 and 20 the middle value gives 3.5, rounded to 4.
        // Equal bounds would divide by zero, so a flat series takes 3.
        const int level = high > low ? static_cast<int>(std::lround((v - low) / (high - low) * 7)) : 3;
        line += Blocks[level];
    }
    return line;
}

std::vector<std::string> BigDigits(const std::string& text) {
    std::vector<std::string> lines(3);
    for (char c : text) {
        // A character that is not found gives npos, which min brings down to the last glyph, the
        // space.
        const size_t glyph = std::min(Glyphs.find(c), Glyphs.size() - 1);
        for (int row = 0; row < 3; ++row)
            lines[row] += (lines[row].empty() ? "" : " ") + Cells(Rows[glyph][row]);
    }
    return lines;
}
