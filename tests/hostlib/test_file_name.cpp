// SPDX-License-Identifier: MIT
// The names Windows takes for its devices rather than for files: a log named
// com2.csv would be written into the port COM2.
#include "file_name.h"
#include "param_names.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct NameCase {
    const char* name;
    const char* device; // empty: a file's name
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class WindowsDeviceName : public testing::TestWithParam<NameCase> {};

TEST_P(WindowsDeviceName, IsTheDeviceWindowsOpensInstead) {
    EXPECT_EQ(WindowsDeviceOfFileName(GetParam().name), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsDeviceName,
    testing::Values(
        // A device's name with an extension, in any folder and case.
        NameCase{"com2.csv", "COM2"}, NameCase{"C:\\Labo\\COM1.jsonl", "COM1"}, NameCase{"logs/lpt1.csv", "LPT1"},
        NameCase{"nul.txt", "NUL"}, NameCase{"Con.csv", "CON"}, NameCase{"aux.log.csv", "AUX"},
        NameCase{"prn.csv", "PRN"}, NameCase{"D:com9.csv", "COM9"}, NameCase{"com2 .csv", "COM2"},
        // A bare device name is the device too, as are the superscript digits and trailing spaces.
        NameCase{"COM2", "COM2"}, NameCase{"C:\\Labo\\com6", "COM6"}, NameCase{"nul", "NUL"}, NameCase{"com6 ", "COM6"},
        NameCase{"lpt0.txt", "LPT0"}, NameCase{"COM\xC2\xB9.csv", "COM\xC2\xB9"},
        // Longer or other stems are files.
        NameCase{"com10.csv", ""}, NameCase{"com10", ""}, NameCase{"computer.csv", ""}, NameCase{"COM\xC2\xB9x", ""},
        NameCase{"com.csv", ""}, NameCase{"mycom2.csv", ""}, NameCase{"com2x.csv", ""}, NameCase{"com2\\run.csv", ""},
        NameCase{"meter2.csv", ""}, NameCase{"", ""}),
    PrintedName());

// Off Windows every such name is a file's.
#ifndef _WIN32
TEST(FileNameProblem, NoneOffWindows) { EXPECT_EQ(FileNameProblem("com2.csv"), ""); }
#endif

} // namespace
