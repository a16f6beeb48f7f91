// SPDX-License-Identifier: MIT
// Readings drawn in one line of text with block characters, for a terminal.
#pragma once

#include <string>
#include <vector>

// One character per value, the lowest value ▁ and the highest █, a value
// that is NaN as a space; a flat series sits in the middle (▄). UTF-8.
std::string TrendLine(const std::vector<double>& values);

// The text in digits three lines high, of block characters: digits, '-',
// '.' and spaces; any other character as a space. Each character is 3
// columns wide, with one blank column between two.
std::vector<std::string> BigDigits(const std::string& text);
