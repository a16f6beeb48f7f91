// SPDX-License-Identifier: MIT
#include "dialogue_cases.h"
#include "ph_driver.h"

#include <gtest/gtest.h>

const std::vector<DialogueCase> DialogueCases = {
    // The three channels as the meter answers them.
    {0, "?RD pH\r", "pH  7.02\r", 7.02},
    {1, "?RD mV\r", "mV  -123\r", -123},
    {2, "?RD t\r", "t = 25 C\r", 25},
    // pH: two characters each side of a point past the fourth position, else the whole line.
    {0, "?RD pH\r", " 7.02\r", 7.02},
    {0, "?RD pH\r", "7.02\r", 7.02},
    {0, "?RD pH\r", "pH 7.025\r", 7.02},
    {0, "?RD pH\r", "PH-10.50\r", 10.5},
    {0, "?RD pH\r", "pH  7.0 \r", NoValue},
    {0, "?RD pH\r", "123456789.\r", 89},
    {0, "?RD pH\r", "1234\r", 1234},
    {0, "?RD pH\r", "pH  7.02 and more\r", 7.02},
    {0, "?RD pH\r", "pH\r", NoValue},
    // The line editing: LF ignored, backspace and cancel edit, bytes after the CR left.
    {0, "?RD pH\r", "pH\n  7.02\r\n", 7.02},
    {0, "?RD pH\r", "pH  7.0\b03\r", 7.03},
    {0, "?RD pH\r", "junk\x18pH  7.04\r", 7.04},
    // Potential and temperature: fixed cuts.
    {1, "?RD mV\r", "mV\r", NoValue},
    {1, "?RD mV\r", "mV  12\r", 12},
    {1, "?RD mV\r", "mV  -999\r", -999},
    {2, "?RD t\r", "t =  5 C\r", 5},
    {2, "?RD t\r", "t = 5  C\r", NoValue},
    // Other numbers send nothing and convert the whole line.
    {3, "", " 42\r", 42},
    {256, "", "1.5\r", 1.5},
    {-1, "", "-3\r", -3},
    {3, "", "1E300\r", 1e300},
    {3, "", "1E400\r", NoValue},
};

void PrintTo(const DialogueCase& c, std::ostream* out) {
    *out << "channel " << c.channel << ' ' << ::testing::PrintToString(c.reply);
}
