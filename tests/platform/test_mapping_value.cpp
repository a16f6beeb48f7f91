// SPDX-License-Identifier: MIT
// What a value of ACIDCOM_COMn points a port at on Windows.
#include "mapping_value.h"
#include "param_names.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using comm::WindowsMapping;

struct MappingCase {
    const char* value;
    WindowsMapping mapping;
};

void PrintTo(const MappingCase& c, std::ostream* out) { *out << '"' << c.value << '"'; }

class WindowsPortMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(WindowsPortMapping, ReadsTheValueAsWindowsDoes) {
    EXPECT_EQ(comm::WindowsMappingOf(GetParam().value), GetParam().mapping);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsPortMapping,
    testing::Values(
        // A network device, however well its URL is written: the open says what is wrong with it.
        MappingCase{"socket://lab-box:4001", WindowsMapping::Url},
        MappingCase{"rfc2217://10.0.0.7:2001", WindowsMapping::Url}, MappingCase{"socket://", WindowsMapping::Url},
        // Another of the system's ports.
        MappingCase{"COM5", WindowsMapping::SystemPort}, MappingCase{"com256", WindowsMapping::SystemPort},
        MappingCase{"\\\\.\\COM12", WindowsMapping::SystemPort},
        // Written as a port's name, naming none: refused, not ignored.
        MappingCase{"COM300", WindowsMapping::BadPort}, MappingCase{"COM0", WindowsMapping::BadPort},
        MappingCase{"\\\\.\\LPT1", WindowsMapping::BadPort},
        // What only POSIX reads, and anything else: the port stays the system's own.
        MappingCase{"/dev/ttyUSB0", WindowsMapping::None}, MappingCase{"", WindowsMapping::None},
        MappingCase{"LPT1", WindowsMapping::None}, MappingCase{"C:\\meter.txt", WindowsMapping::None}),
    PrintedName());

} // namespace
