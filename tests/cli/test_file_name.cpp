// The names Windows takes for its devices rather than for files: a log named
// com2.csv would be written into the port COM2.
#include "file_name.h"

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
        // Files: a bare device name is the device on purpose; longer or other stems are files.
        NameCase{"COM2", ""}, NameCase{"nul", ""}, NameCase{"com10.csv", ""}, NameCase{"computer.csv", ""},
        NameCase{"com.csv", ""}, NameCase{"mycom2.csv", ""}, NameCase{"com2x.csv", ""},
        NameCase{"com2\\run.csv", ""}, NameCase{"meter2.csv", ""}, NameCase{"", ""}));

// Off Windows every such name is a file's.
#ifndef _WIN32
TEST(FileNameProblem, NoneOffWindows) { EXPECT_EQ(FileNameProblem("com2.csv"), ""); }
#endif

} // namespace
