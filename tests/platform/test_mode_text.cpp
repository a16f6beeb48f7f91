// SPDX-License-Identifier: MIT
// The parsers of device names and mode texts.
#include "mode_text.h"
#include "param_names.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Table-driven checks of comm::ParseModeText and comm::ParseDeviceName. An accepted row pairs a
// text such as "COM2 9600,N,8,1" with the port and DCB fields it must yield. Refused texts are
// bare strings, grouped by the part that is wrong, and all run through one test body that wants
// false and untouched outputs. The bare device names are checked in plain loops instead. Each case
// builds its own outputs, so no state passes between cases.
struct Accepted {
    const char* text;
    int port;
    uint32_t baud;
    char parity;
    uint8_t dataBits;
    uint8_t stopBits; // DCB code: 0 one, 1 one and a half, 2 two
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the quoted text instead
// of the raw bytes of the struct.
void PrintTo(const Accepted& accepted, std::ostream* out) { *out << '"' << accepted.text << '"'; }

class AcceptedModeText : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedModeText, FillsEverySetting) {
    const Accepted& expected = GetParam();
    // Starting values that no row expects, so a field the parser forgets to write shows up as a
    // mismatch.
    comm::DCB dcb{0x77, 1, 1, 'x', 9};
    int port = 0;
    ASSERT_TRUE(comm::ParseModeText(expected.text, dcb, port));
    EXPECT_EQ(port, expected.port);
    // Success also clears Id: the 0x77 put in above must be gone, so an Id set before parsing does
    // not survive it.
    EXPECT_EQ(dcb.Id, 0);
    EXPECT_EQ(dcb.BaudRate, expected.baud);
    EXPECT_EQ(dcb.Parity, expected.parity);
    EXPECT_EQ(dcb.ByteSize, expected.dataBits);
    EXPECT_EQ(dcb.StopBits, expected.stopBits);
}

// Case does not matter on input, but parity is stored in upper case: "COM1 300,e,7,2" gives 'E'.
// The stop bits become a code, not a count: "1" gives 0, "1.5" gives 1, "2" gives 2.
INSTANTIATE_TEST_SUITE_P(
    ModeText, AcceptedModeText,
    testing::Values(Accepted{"COM2 9600,N,8,1", 2, 9600, 'N', 8, 0}, Accepted{"COM2 19200,N,8,1", 2, 19200, 'N', 8, 0},
                    Accepted{"COM1 300,e,7,2", 1, 300, 'E', 7, 2},
                    Accepted{"COM4 115200,O,5,1.5", 4, 115200, 'O', 5, 1}, Accepted{"COM3 50,m,6,1", 3, 50, 'M', 6, 0},
                    Accepted{"COM2 4000000,S,8,2", 2, 4000000, 'S', 8, 2},
                    Accepted{"COM1 134,s,8,1", 1, 134, 'S', 8, 0}, Accepted{"com2 9600,n,8,1", 2, 9600, 'N', 8, 0},
                    Accepted{"CoM3 1000000,o,6,2", 3, 1000000, 'O', 6, 2}),
    PrintedName());

class RefusedModeText : public testing::TestWithParam<const char*> {};

// All or nothing: "COM2 9600,N,8,3" fails only at its last field, and port must still be 99 and
// not 2. A parser that stores fields as it reads them would fail here.
TEST_P(RefusedModeText, ChangesNothing) {
    comm::DCB dcb{0x77, 1234, 3, 'x', 9};
    int port = 99;
    EXPECT_FALSE(comm::ParseModeText(GetParam(), dcb, port));
    EXPECT_EQ(port, 99);
    EXPECT_EQ(dcb.Id, 0x77);
    EXPECT_EQ(dcb.BaudRate, 1234u);
    EXPECT_EQ(dcb.ByteSize, 3);
    EXPECT_EQ(dcb.Parity, 'x');
    EXPECT_EQ(dcb.StopBits, 9);
}

// The name must start the text, name a port from 1 to 4 and be followed by exactly one space.
INSTANTIATE_TEST_SUITE_P(Name, RefusedModeText,
                         testing::Values("", "COM2", "COM2 ", "COM0 9600,N,8,1", "COM5 9600,N,8,1", "COM10 9600,N,8,1",
                                         "LPT1 9600,N,8,1", "CON2 9600,N,8,1", " COM2 9600,N,8,1", "COM2  9600,N,8,1",
                                         "COM29600,N,8,1", "COM2:9600,N,8,1", "COM2\t9600,N,8,1"),
                         PrintedName());

// Being a number is not enough: 9601 is refused, and so are other spellings of 9600, such as
// 09600, 9600.0 and 0x2580.
INSTANTIATE_TEST_SUITE_P(Baud, RefusedModeText,
                         testing::Values("COM2 ,N,8,1", "COM2 0,N,8,1", "COM2 -9600,N,8,1", "COM2 +9600,N,8,1",
                                         "COM2 09600,N,8,1", "COM2 9601,N,8,1", "COM2 9600.0,N,8,1",
                                         "COM2 0x2580,N,8,1", "COM2 10000000,N,8,1",
                                         // 2^32 + 9600: wraps to 9600 in 32 bits
                                         "COM2 4294976896,N,8,1", "COM2 99999999999999999999999,N,8,1"),
                         PrintedName());

INSTANTIATE_TEST_SUITE_P(Parity, RefusedModeText,
                         testing::Values("COM2 9600,,8,1", "COM2 9600,X,8,1", "COM2 9600,NN,8,1", "COM2 9600,0,8,1",
                                         "COM2 9600 N,8,1", "COM2 9600;N,8,1"),
                         PrintedName());

// Exactly one digit from 5 to 8. The last row ends before the stop bits, which have no default.
INSTANTIATE_TEST_SUITE_P(DataBits, RefusedModeText,
                         testing::Values("COM2 9600,N,,1", "COM2 9600,N,4,1", "COM2 9600,N,9,1", "COM2 9600,N,08,1",
                                         "COM2 9600,N,-8,1", "COM2 9600,N,88,1", "COM2 9600,N,8"),
                         PrintedName());

// The spelling counts, not the numeric value: 1.50 and 2.0 are refused although 1.5 and 2 are
// accepted.
INSTANTIATE_TEST_SUITE_P(StopBits, RefusedModeText,
                         testing::Values("COM2 9600,N,8,", "COM2 9600,N,8,0", "COM2 9600,N,8,3", "COM2 9600,N,8,-1",
                                         "COM2 9600,N,8,255", "COM2 9600,N,8,1.", "COM2 9600,N,8,1.50",
                                         "COM2 9600,N,8,1,5", "COM2 9600,N,8,2.0", "COM2 9600,N,8,01"),
                         PrintedName());

// Nothing may follow the stop bits, not even a line end, so a caller that reads the text from a
// file must strip it first.
INSTANTIATE_TEST_SUITE_P(TrailingJunk, RefusedModeText,
                         testing::Values("COM2 9600,N,8,1 ", "COM2 9600,N,8,1x", "COM2 9600,N,8,1\n",
                                         "COM2 9600,N,8,1,", "COM2 9600,N,8,1,1"),
                         PrintedName());

TEST(ModeText, RefusesNull) {
    comm::DCB dcb{};
    int port = 0;
    EXPECT_FALSE(comm::ParseModeText(nullptr, dcb, port));
}

TEST(DeviceName, AcceptsTheFourPortsInAnyCase) {
    const struct {
        const char* name;
        int port;
    } cases[] = {{"COM1", 1}, {"COM2", 2}, {"COM3", 3}, {"COM4", 4}, {"com2", 2}, {"cOm4", 4}};
    for (const auto& c : cases) {
        int port = 0;
        EXPECT_TRUE(comm::ParseDeviceName(c.name, port)) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
    }
}

// A complete mode text is refused here too: this parser takes the bare name only.
TEST(DeviceName, RefusesEverythingElse) {
    for (const char* name :
         {"", "COM", "COM0", "COM5", "COM9", "COM12", "COM1 ", "COM1:", " COM1", "LPT1", "COMX", "COM2 9600,N,8,1"}) {
        int port = 99;
        EXPECT_FALSE(comm::ParseDeviceName(name, port)) << '"' << name << '"';
        EXPECT_EQ(port, 99) << name;
    }
    int port = 99;
    EXPECT_FALSE(comm::ParseDeviceName(nullptr, port));
}

} // namespace
