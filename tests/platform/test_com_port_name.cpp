// SPDX-License-Identifier: MIT
// The names of Windows serial ports that ACIDCOM_COMn may hold.
#include "com_port_name.h"
#include "param_names.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct NameCase {
    const char* text;
    int number;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ComPortName : public testing::TestWithParam<NameCase> {};

TEST_P(ComPortName, GivesTheNumberOrSaysWhy) { EXPECT_EQ(comm::ComPortNumber(GetParam().text), GetParam().number); }

INSTANTIATE_TEST_SUITE_P(Table, ComPortName,
                         testing::Values(
                             // Ports, in every form the system and its users write them.
                             NameCase{"COM1", 1}, NameCase{"COM5", 5}, NameCase{"com12", 12}, NameCase{"Com99", 99},
                             NameCase{"COM256", 256}, NameCase{"\\\\.\\COM12", 12}, NameCase{"\\\\.\\com3", 3},
                             // Looks like a port's name but names none.
                             NameCase{"COM", -1}, NameCase{"COM0", -1}, NameCase{"COM05", -1}, NameCase{"COM257", -1},
                             NameCase{"COM1000", -1}, NameCase{"COM5:", -1}, NameCase{"COM 5", -1},
                             NameCase{"COM5x", -1}, NameCase{"COMPUTER", -1}, NameCase{"\\\\.\\", -1},
                             NameCase{"\\\\.\\LPT1", -1}, NameCase{"\\\\.\\COM0", -1},
                             // Not a port's name at all: left to other rules (a URL, a path).
                             NameCase{"", 0}, NameCase{"socket://lab:4001", 0}, NameCase{"/dev/ttyUSB0", 0},
                             NameCase{"CO", 0}, NameCase{"LPT1", 0}, NameCase{"\\\\?\\COM5", 0}),
                         PrintedName());

} // namespace
