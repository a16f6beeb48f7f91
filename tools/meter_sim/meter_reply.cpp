// SPDX-License-Identifier: MIT
#include "meter_sim.h"

#include <charconv>
#include <cmath>
#include <cstdio>

// Picks the format by the exact command text, and clips each value before rounding it so that the
// number fits its field.
std::string FormatReply(const std::string& command, double ph, double mv, double celsius) {
    char line[32];
    if (command == "?RD pH") {
        // Five characters with two decimals keep the point at position 6, where the driver looks for it.
        char number[16];
        // fmax and fmin pass over a NaN operand, so a NaN pH is shown as PhRange.low.
        const double shown = std::fmin(std::fmax(ph, PhRange.low), PhRange.high);
        // to_chars writes a decimal point in every locale but no terminating null, hence the
        // explicit length below; 7.02 is padded to " 7.02".
        const auto end = std::to_chars(number, number + sizeof number, shown, std::chars_format::fixed, 2).ptr;
        std::snprintf(line, sizeof line, "pH %5.*s\r", static_cast<int>(end - number), number);
    } else if (command == "?RD mV") {
        std::snprintf(line, sizeof line, "mV  %4ld\r",
                      std::lround(std::fmin(std::fmax(mv, MvRange.low), MvRange.high)));
    } else if (command == "?RD t") {
        std::snprintf(line, sizeof line, "t = %2ld C\r",
                      std::lround(std::fmin(std::fmax(celsius, CelsiusRange.low), CelsiusRange.high)));
    } else {
        return {};
    }
    return line;
}
