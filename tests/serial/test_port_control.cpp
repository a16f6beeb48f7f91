// SPDX-License-Identifier: MIT
#include "fake_fixture.h"
#include "param_names.h"

using PortControl = FakePlatform;

TEST_F(PortControl, PortNumbersOutsideOneToFourMakeNoPlatformCall) {
    // The two numbers next to the valid range and the largest a uint8_t holds. The table is
    // indexed by port - 1, so 0 and 5 would fall just outside its four entries.
    for (uint8_t port : {0, 5, 255}) {
        EXPECT_FALSE(OpenPort(port, 100, 100));
        EXPECT_FALSE(PortValid(port));
        SetPortParams(port, 9600, 8, 'n', 1);
        FlushPort(port, 'B');
        ClosePort(port);
    }
    EXPECT_EQ(fake::Calls(true), Calls{});
}

TEST_F(PortControl, OpenValidatesThenOpensAndRecordsTheEntry) {
    // The two sizes differ so that swapping them on the way to OpenComm or into the table would
    // show.
    EXPECT_TRUE(OpenPort(2, 100, 120));
    // The settings in this text serve only to validate the port. There is no SetCommState, so
    // opening applies no line settings; that is left to SetPortParams.
    EXPECT_EQ(fake::Calls(true), (Calls{"BuildCommDCB(COM2 19200,N,8,1)", "OpenComm(COM2,100,120)"}));
    const PortEntry& entry = PortTable[1];
    EXPECT_TRUE(entry.Opened);
    EXPECT_EQ(entry.CommId, 5);
    EXPECT_EQ(entry.InQueueSize, 100);
    EXPECT_EQ(entry.OutQueueSize, 120);
    EXPECT_FALSE(entry.LfEndsLine);
}

TEST_F(PortControl, EachPortNamesItsOwnDigit) {
    EXPECT_TRUE(OpenPort(4, 1, 2));
    EXPECT_EQ(fake::Calls(), (Calls{"BuildCommDCB(COM4 19200,N,8,1)", "OpenComm(COM4,1,2)"}));
}

TEST_F(PortControl, OpenOfAnOpenPortIsRefusedWithoutTouchingIt) {
    OpenPortTwo();
    EXPECT_FALSE(OpenPort(2, 7, 7));
    EXPECT_EQ(fake::Calls(true), Calls{});
    // A refused open that had already written its arguments would leave 7 here.
    EXPECT_EQ(PortTable[1].InQueueSize, 100);
    EXPECT_EQ(PortTable[1].OutQueueSize, 100);
    // Still open and usable.
    SetPortParams(2, 9600, 8, 'n', 1);
    FlushPort(2, 'I');
    EXPECT_EQ(fake::Calls(), (Calls{"BuildCommDCB(COM2 9600,N,8,1)", "SetCommState(5)", "FlushComm(5,1)"}));
}

TEST_F(PortControl, RefusedValidationTextMeansNoOpenComm) {
    fake::RefuseText("COM2 19200,N,8,1");
    EXPECT_FALSE(OpenPort(2, 100, 100));
    // The validation comes first and decides: once the text is refused, the device is never asked
    // to open.
    EXPECT_EQ(fake::Calls(), Calls{"BuildCommDCB(COM2 19200,N,8,1)"});
    EXPECT_FALSE(PortTable[1].Opened);
}

TEST_F(PortControl, FailedOpenCommLeavesTheTableAsItWas) {
    fake::SetOpenResult(comm::OpenBusy);
    EXPECT_FALSE(OpenPort(2, 100, 100));
    EXPECT_FALSE(PortTable[1].Opened);
    // The failure code must not be stored as a device number; the entry keeps the values it has
    // while closed.
    EXPECT_EQ(PortTable[1].CommId, -1);
    EXPECT_EQ(PortTable[1].OutQueueSize, 0);
}

TEST_F(PortControl, PortValidTestsAnOpenPortLikeAnyOther) {
    OpenPortTwo();
    EXPECT_TRUE(PortValid(2));
    fake::RefuseText("COM2 19200,N,8,1");
    // The port is still open, yet the answer changes with the text. PortValid asks the platform
    // each time and does not take the open mark as a shortcut.
    EXPECT_FALSE(PortValid(2));
    EXPECT_EQ(fake::Calls(), (Calls{"BuildCommDCB(COM2 19200,N,8,1)", "BuildCommDCB(COM2 19200,N,8,1)"}));
}

// The fields follow the argument order of SetPortParams, with data bits before parity. The text
// has them the other way round: rate, parity, data bits, stop bits.
struct ModeCase {
    int32_t baud;
    uint8_t dataBits;
    char parity;
    uint8_t stopBits;
    const char* text;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ModeText : public FakePlatform, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeText, IsBuiltInTheOrderOfTheText) {
    const ModeCase& c = GetParam();
    OpenPortTwo();
    SetPortParams(2, c.baud, c.dataBits, c.parity, c.stopBits);
    EXPECT_EQ(fake::Calls(), (Calls{std::string("BuildCommDCB(") + c.text + ")", "SetCommState(5)"}));
}

// Parity letters come out in upper case, and values that make no sense, such as a rate of -300 or
// 255 data bits, go into the text unchanged for BuildCommDCB to judge. INT32_MIN is there because
// its magnitude does not fit in an int32_t, so formatting that simply negates the rate would fail
// on it, and because its 11 characters are the longest a rate can take.
INSTANTIATE_TEST_SUITE_P(Settings, ModeText,
                         ::testing::Values(ModeCase{9600, 8, 'n', 1, "COM2 9600,N,8,1"},
                                           ModeCase{9600, 8, 'e', 1, "COM2 9600,E,8,1"},
                                           ModeCase{19200, 7, 'O', 2, "COM2 19200,O,7,2"},
                                           ModeCase{-300, 255, '$', 0, "COM2 -300,$,255,0"},
                                           ModeCase{INT32_MIN, 8, 'n', 1, "COM2 -2147483648,N,8,1"}),
                         PrintedName());

TEST_F(PortControl, RefusedModeTextAppliesNothing) {
    OpenPortTwo();
    fake::RefuseText("COM2 9600,N,9,1");
    SetPortParams(2, 9600, 9, 'n', 1);
    // No SetCommState follows, so the device never sees the refused settings.
    EXPECT_EQ(fake::Calls(), Calls{"BuildCommDCB(COM2 9600,N,9,1)"});
}

TEST_F(PortControl, ClosedPortIsNeitherSetFlushedNorClosed) {
    SetPortParams(2, 9600, 8, 'n', 1);
    FlushPort(2, 'B');
    ClosePort(2);
    EXPECT_EQ(fake::Calls(true), Calls{});
}

TEST_F(PortControl, FlushLettersInEitherCase) {
    // In the recorded call 1 stands for the receive queue and 0 for the transmit queue. B is two
    // calls, receive first, and any other letter, NUL included, makes none.
    const std::vector<std::pair<char, Calls>> cases = {
        {'I', {"FlushComm(5,1)"}},
        {'i', {"FlushComm(5,1)"}},
        {'O', {"FlushComm(5,0)"}},
        {'o', {"FlushComm(5,0)"}},
        {'B', {"FlushComm(5,1)", "FlushComm(5,0)"}},
        {'b', {"FlushComm(5,1)", "FlushComm(5,0)"}},
        {'x', {}},
        {'\0', {}},
    };
    OpenPortTwo();
    for (const auto& [letter, expected] : cases) {
        fake::ForgetCalls();
        FlushPort(2, letter);
        EXPECT_EQ(fake::Calls(true), expected) << "letter " << letter;
    }
}

TEST_F(PortControl, FailedCloseKeepsThePortOpenAndTheNextCloseTriesAgain) {
    OpenPortTwo();
    fake::FailCloses(1);
    ClosePort(2);
    EXPECT_TRUE(PortTable[1].Opened);
    // Shows that the port still counts as open in practice and not just in the table: the refusal
    // adds no platform call to the list checked below.
    EXPECT_FALSE(OpenPort(2, 100, 100));
    ClosePort(2);
    EXPECT_FALSE(PortTable[1].Opened);
    EXPECT_EQ(fake::Calls(), (Calls{"CloseComm(5)", "CloseComm(5)"}));
    // Closing changes nothing but the open mark.
    EXPECT_EQ(PortTable[1].CommId, 5);
    EXPECT_EQ(PortTable[1].OutQueueSize, 100);
}
