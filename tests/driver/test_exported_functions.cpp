// SPDX-License-Identifier: MIT
#include "expected_texts.h"
#include "fake_fixture.h"
#include "param_names.h"
#include "ph_driver.h"

#include <cfenv>
#include <cstring>

using StartUpAndUnload = FakePlatform;

// The 19200 text is only parsed before the port opens. SetCommState follows the second
// BuildCommDCB, so the line ends up at 9600, and the order of the four calls is part of what is
// checked.
TEST_F(StartUpAndUnload, StartUpOpensAndSetsTheMeterPort) {
    StartUp();
    EXPECT_EQ(fake::Calls(true), (Calls{"BuildCommDCB(COM2 19200,N,8,1)", "OpenComm(COM2,100,100)",
                                        "BuildCommDCB(COM2 9600,N,8,1)", "SetCommState(5)"}));
    EXPECT_EQ(fake::LineSettings(), "9600,N,8,1");
    // The table counts from zero, so COM2 is entry 1.
    EXPECT_TRUE(PortTable[1].Opened);
    EXPECT_EQ(PortTable[1].InQueueSize, 100);
    EXPECT_EQ(PortTable[1].OutQueueSize, 100);
}

// A refused open ends the start-up: the 9600 text is not even built, and the table entry stays
// closed.
TEST_F(StartUpAndUnload, StartUpWithTheDeviceRefusedSetsNothing) {
    fake::SetOpenResult(comm::OpenNoSuchDevice);
    StartUp();
    EXPECT_EQ(fake::Calls(true), (Calls{"BuildCommDCB(COM2 19200,N,8,1)", "OpenComm(COM2,100,100)"}));
    EXPECT_FALSE(PortTable[1].Opened);
}

TEST_F(StartUpAndUnload, StartUpWithTheValidationTextRefusedDoesNotOpen) {
    fake::RefuseText("COM2 19200,N,8,1");
    StartUp();
    // The refused call is still recorded, so a list of exactly one call shows that no OpenComm
    // followed.
    EXPECT_EQ(fake::Calls(true), Calls{"BuildCommDCB(COM2 19200,N,8,1)"});
}

TEST_F(StartUpAndUnload, WepClosesNothing) {
    StartUp();
    // Drops the start-up's own traffic, so that the empty list below speaks for WEP alone.
    fake::ForgetCalls();
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(WEP(-5), 1);
    EXPECT_EQ(fake::Calls(true), Calls{});
    EXPECT_TRUE(PortTable[1].Opened);
}

using ScaledReadings = FakePlatform;

// One reply and the integer EA makes of it. The factor depends on the channel: 100 for channel 0,
// 1 for channel 1 and 10 for channel 2.
struct ScaleCase {
    int16_t channel;
    const char* reply;
    // A rounding mode of <cfenv>, such as FE_UPWARD, in force while EA runs.
    int rounding;
    int32_t expected;
};

std::ostream& operator<<(std::ostream& out, const ScaleCase& c) {
    return out << "channel " << c.channel << " \"" << c.reply << "\" mode " << c.rounding;
}

class EaRounding : public FakePlatform, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(EaRounding, ScalesAndRoundsOnceUnderTheCallersMode) {
    const ScaleCase& c = GetParam();
    fake::Arrive(10, c.reply);
    std::fesetround(c.rounding);
    const int32_t value = EA(c.channel);
    // Restored before the check, since the mode belongs to the whole thread and would otherwise
    // carry over into later tests.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(value, c.expected);
}

// The cases 7.015 and 7.025 tell one rounding from two. The double nearest 7.025 lies slightly
// above it, so the exact product is just over 702.5 and gives 703; a product first rounded to a
// double would be 702.5 and go to the even 702. Likewise 7.015 lies slightly below and gives 701,
// not 702. True ties go to even: 12.5 gives 12, 13.5 gives 14. 3E7 times 100 does not fit 32 bits
// and gives INT32_MIN, while 21474836 still fits. A reading without a value is scaled too: -777
// becomes -77700 on channel 0 and -7770 on channel 2.
INSTANTIATE_TEST_SUITE_P(
    Replies, EaRounding,
    ::testing::Values(ScaleCase{0, "pH  7.01\r", FE_TONEAREST, 701}, ScaleCase{0, "pH 14.00\r", FE_TONEAREST, 1400},
                      ScaleCase{2, "t = 25 C\r", FE_TONEAREST, 250}, ScaleCase{0, "7.015\r", FE_TONEAREST, 701},
                      ScaleCase{0, "7.025\r", FE_TONEAREST, 703}, ScaleCase{1, "mV  12.5\r", FE_TONEAREST, 12},
                      ScaleCase{1, "mV  13.5\r", FE_TONEAREST, 14}, ScaleCase{0, "-.125\r", FE_TONEAREST, -12},
                      ScaleCase{1, "mV  -0.5\r", FE_TONEAREST, 0}, ScaleCase{1, "mV   0.5\r", FE_TONEAREST, 0},
                      ScaleCase{1, "mV  12.1\r", FE_UPWARD, 13}, ScaleCase{1, "mV  12.9\r", FE_DOWNWARD, 12},
                      ScaleCase{0, "2.5E-2\r", FE_TONEAREST, 3}, ScaleCase{0, "21474836\r", FE_TONEAREST, 2147483600},
                      ScaleCase{0, "3E7\r", FE_TONEAREST, INT32_MIN}, ScaleCase{0, "-3E7\r", FE_TONEAREST, INT32_MIN},
                      ScaleCase{0, "1E300\r", FE_TONEAREST, INT32_MIN}, ScaleCase{0, "pH x\r", FE_TONEAREST, -77700},
                      ScaleCase{1, "\r", FE_TONEAREST, -777}, ScaleCase{2, "t = ?? C\r", FE_TONEAREST, -7770}),
    PrintedName());

// The guard looks at the low byte of the channel number only: a number whose
// low byte is 0 to 2 makes the reading, whatever its sign; any other returns
// at once. The traffic tells the two apart.
struct GuardCase {
    int16_t channel;
    bool reads;
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << "channel " << c.channel; }

class EaGuard : public FakePlatform, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(EaGuard, ReadsExactlyWhenTheLowByteIsAChannel) {
    const GuardCase& c = GetParam();
    fake::Arrive(10, "7\r");
    // The reply "7" is a number, yet EA answers a plain -777, neither 7 nor a scaled -77700, even
    // where the reading took place.
    EXPECT_EQ(EA(c.channel), -777) << "no value for a number that is not a channel";
    // There was no StartUp here, so the reading opens and sets the port itself, clears the receive
    // queue (1) and then the transmit queue (0), and closes the port again.
    const Calls reading = {"BuildCommDCB(COM2 19200,N,8,1)",
                           "OpenComm(COM2,100,100)",
                           "BuildCommDCB(COM2 9600,N,8,1)",
                           "SetCommState(5)",
                           "FlushComm(5,1)",
                           "FlushComm(5,0)",
                           "CloseComm(5)"};
    if (c.reads) {
        EXPECT_EQ(fake::Calls(), reading);
        EXPECT_EQ(fake::Transmitted(), "") << "no command for a number that is not a channel";
        EXPECT_EQ(fake::Unread(), "") << "the reply line was read";
    } else {
        EXPECT_EQ(fake::Calls(true), Calls{});
    }
}

// Negative numbers follow from two's complement: -254 is 0xFF02, low byte 2, and reads; -253 is
// 0xFF03, low byte 3, and does not. INT16_MIN is 0x8000, low byte 0.
INSTANTIATE_TEST_SUITE_P(Channels, EaGuard,
                         ::testing::Values(GuardCase{256, true}, GuardCase{258, true}, GuardCase{-256, true},
                                           GuardCase{-255, true}, GuardCase{-254, true}, GuardCase{INT16_MIN, true},
                                           GuardCase{3, false}, GuardCase{255, false}, GuardCase{259, false},
                                           GuardCase{-1, false}, GuardCase{-253, false}),
                         PrintedName());

TEST_F(ScaledReadings, NamesComeFromBuffersOfTheirOwn) {
    // The names go by the whole number, unlike EA's guard: 256 has the low byte 0 but an empty
    // name. The literals are split after \xB0 because C is a hex digit and would be taken into the
    // escape.
    const std::vector<std::tuple<int16_t, std::string, std::string>> names = {{0, "pH*100", "pH"},
                                                                              {1, "mV", "mV"},
                                                                              {2,
                                                                               "\xB0"
                                                                               "C*10",
                                                                               "\xB0"
                                                                               "C"},
                                                                              {3, "", ""},
                                                                              {-1, "", ""},
                                                                              {256, "", ""}};
    for (const auto& [channel, nea, nead] : names) {
        EXPECT_EQ(std::string(NEA(channel)), nea) << channel;
        EXPECT_EQ(std::string(NEAD(channel)), nead) << channel;
    }
    // Six bytes are compared, the five of the name and the terminating null.
    EXPECT_EQ(std::memcmp(NEA(2), "\xB0\x43\x2A\x31\x30", 6), 0);
    const char* nea = NEA(0);
    NEAD(2);
    EXPECT_STREQ(nea, "pH*100");
    // NEA reuses one buffer, so the pointer taken for channel 0 now reads "mV". A caller that
    // keeps a name must copy it before the next NEA call; NEAD does not disturb it.
    NEA(1);
    EXPECT_STREQ(nea, "mV");
    EXPECT_NE(static_cast<const void*>(NEA(0)), static_cast<const void*>(NEAD(0)));
    EXPECT_EQ(fake::Calls(true), Calls{});
}

TEST_F(ScaledReadings, PeadHandsTheReadingOverInItsOwnCell) {
    fake::Arrive(10, "pH  7.02\r");
    double* cell = PEAD(0);
    EXPECT_EQ(*cell, 7.02);
    const double input = 3.25;
    double* psad = PSAD(0, &input);
    EXPECT_NE(psad, cell);
    EXPECT_EQ(*cell, 7.02) << "PSAD leaves the cell of PEAD alone";
    fake::SetClock(fake::Now() + 5000, 1);
    // The same cell comes back with the new result, so the earlier 7.02 is gone unless the caller
    // copied it.
    EXPECT_EQ(PEAD(0), cell);
    EXPECT_EQ(*cell, NoValue) << "a silent meter";
}

using InactiveChannels = FakePlatform;

TEST_F(InactiveChannels, AnswerNoValueAndEmptyNamesWithoutTouchingThePort) {
    StartUp();
    fake::ForgetCalls();
    EXPECT_EQ(SA(0, 5), -777);
    EXPECT_EQ(SA(-1, 32767), -777);
    // 0xFCF7 is -777 as 16 bits: 65536 - 777 = 64759.
    EXPECT_EQ(static_cast<uint16_t>(EB(0)), 0xFCF7);
    EXPECT_EQ(SB(1, 1), -777);
    EXPECT_EQ(SAD(0, 1.5), -777.0);
    EXPECT_EQ(SAD(9, -777.0), -777.0);

    const double input = 3.25;
    const double* cell = PSAD(0, &input);
    EXPECT_EQ(*cell, -777.0);
    EXPECT_EQ(input, 3.25);
    EXPECT_NE(cell, &input);
    // A null input is accepted and gives the same answer.
    EXPECT_EQ(*PSAD(0, nullptr), -777.0);

    // Each of the four functions has an empty string at an address of its own, and the channel
    // number does not change which one it returns.
    const std::vector<const char*> empties = {NSA(0), NSAD(0), NEB(0), NSB(0)};
    for (size_t i = 0; i < empties.size(); ++i) {
        EXPECT_EQ(empties[i][0], '\0');
        for (size_t j = i + 1; j < empties.size(); ++j)
            EXPECT_NE(empties[i], empties[j]);
    }
    EXPECT_EQ(NSA(1000), empties[0]);
    EXPECT_EQ(NSB(-3), empties[3]);
    EXPECT_EQ(fake::Calls(true), Calls{});
    EXPECT_TRUE(PortTable[1].Opened);
}

TEST(ModuleTexts, NameTheMeterAndItsPort) {
    EXPECT_STREQ(DETAIL(), EXPECTED_DETAIL("2"));
    EXPECT_STREQ(TITRE(), EXPECTED_TITRE("2"));
    // Compares addresses, not text: both calls return the same storage.
    EXPECT_EQ(DETAIL(), DETAIL());
}

TEST(FunctionDirectory, ListsTheFourteenChannelFunctionsAndEndsWithANullEntry) {
    // The order matters: position i must match both the table and ExpectedDirectory. Entry 14,
    // after these, is the null pair that ends the list.
    const std::vector<void*> functions = {
        reinterpret_cast<void*>(EA),     reinterpret_cast<void*>(NEA),  reinterpret_cast<void*>(EAD),
        reinterpret_cast<void*>(NEAD),   reinterpret_cast<void*>(SA),   reinterpret_cast<void*>(NSA),
        reinterpret_cast<void*>(SAD),    reinterpret_cast<void*>(NSAD), reinterpret_cast<void*>(EB),
        reinterpret_cast<void*>(NEB),    reinterpret_cast<void*>(SB),   reinterpret_cast<void*>(NSB),
        reinterpret_cast<void*>(DETAIL), reinterpret_cast<void*>(TITRE)};
    DirectoryEntry* table = DLLFUNCTIONDIRECTORY(0);
    for (size_t i = 0; i < functions.size(); ++i) {
        EXPECT_STREQ(table[i].Signature, ExpectedDirectory[i].signature);
        EXPECT_EQ(table[i].Entry, functions[i]) << ExpectedDirectory[i].exportName;
    }
    EXPECT_EQ(table[14].Signature, nullptr);
    EXPECT_EQ(table[14].Entry, nullptr);

    // Spoils a signature and an entry in place. The next call must return the same table with both
    // restored, so the directory is filled in again on a call and a caller's changes do not last.
    std::memcpy(table[0].Signature, "XXXX", 4);
    table[2].Entry = nullptr;
    EXPECT_EQ(DLLFUNCTIONDIRECTORY(-1), table);
    EXPECT_STREQ(table[0].Signature, "PURE PASCAL int EA(int)");
    EXPECT_EQ(table[2].Entry, reinterpret_cast<void*>(EAD));
}
