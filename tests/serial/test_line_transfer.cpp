// SPDX-License-Identifier: MIT
#include "fake_fixture.h"
#include "param_names.h"

#include <algorithm>

namespace {

std::string LineOf(const ShortText& line) { return std::string(View(line)); }

// Starts the line with text in it, so a ReadLine that leaves its output untouched fails a test; a
// line that began empty would hide that.
ShortText Junk() { return MakeShortText("left over"); }

// Matches by prefix because a recorded call carries its arguments: "TransmitCommChar" counts
// "TransmitCommChar(5,0x61)". Returns long, which is why callers cast the unsigned sizes they
// compare it with.
long CountOf(const Calls& calls, const std::string& prefix) {
    return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); });
}

} // namespace

using LineTransfer = FakePlatform;

// One read: the bytes queued before it starts, the two arguments that steer it, and the three
// places where a byte can end up. The name also becomes part of the test name, so it must be
// unique and hold only letters, digits and underscores.
struct LineCase {
    const char* name;
    // A std::string and not a pointer, so that a row can carry NUL bytes.
    std::string arriving;
    uint8_t maxLength;
    bool echo;
    std::string line;
    std::string sent;
    std::string unread;
};

// GoogleTest finds this by argument-dependent lookup when it reports a parameter; without it the
// report would show the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class ReadLineHandling : public FakePlatform, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineHandling, EditsTheLineAndAnswersAsTheTableSays) {
    const LineCase& c = GetParam();
    OpenPortTwo();
    // Everything is queued up front and each row holds a CR, so the read ends at the line end and
    // not at the time limit.
    fake::Arrive(0, c.arriving);
    ShortText line = Junk();
    ReadLine(2, line, c.maxLength, c.echo);
    EXPECT_EQ(LineOf(line), c.line);
    EXPECT_EQ(fake::Transmitted(), c.sent);
    EXPECT_EQ(fake::Unread(), c.unread);
}

// Step back, overwrite with a space, step back again: three bytes sent for each character removed,
// so cancelling "abc" sends nine.
const std::string Erase = "\b \b";

// In BackspaceEchoesErase a and b are echoed, the backspace takes b off the line and sends Erase,
// c is echoed, and CR is answered with CR LF. Some literals are split after a hex escape because
// the escape takes in every hex digit that follows: "\x18" and "1" written as one would be a
// single escape. Rows with a NUL pass an explicit length, as construction from a bare pointer
// would stop at it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadLineHandling,
    ::testing::Values(LineCase{"FourBytesThenCrLf", "7.02\r\n", 10, false, "7.02", "", "\n"},
                      LineCase{"EchoedLineEndsWithCrLf", "ab\r", 10, true, "ab", "ab\r\n", ""},
                      LineCase{"LfBeforeCrIgnoredWithoutBell", "ab\ncd\r", 10, true, "abcd", "abcd\r\n", ""},
                      LineCase{"BackspaceRemovesLast", "ab\bc\r", 10, false, "ac", "", ""},
                      LineCase{"BackspaceEchoesErase", "ab\bc\r", 10, true, "ac", "ab" + Erase + "c\r\n", ""},
                      LineCase{"BackspaceOnEmptyLineRingsEvenWithoutEcho", "\bx\r", 10, false, "x", "\a", ""},
                      LineCase{"CancelEmptiesTheLine", "abc\x18z\r", 10, false, "z", "", ""},
                      LineCase{"CancelEchoesOneErasePerCharacter", "abc\x18z\r", 10, true, "z",
                               "abc" + Erase + Erase + Erase + "z\r\n", ""},
                      LineCase{"CancelOnEmptyLineRingsEvenWithoutEcho",
                               "\x18"
                               "1\r",
                               10, false, "1", "\a", ""},
                      LineCase{"EleventhPrintableByteDropped", "12345678901\r", 10, false, "1234567890", "", ""},
                      LineCase{"DroppedBytesRingWithEcho", "12345678901\r", 10, true, "1234567890", "1234567890\a\r\n",
                               ""},
                      LineCase{"MaximumZeroStoresNothing", "abc\r", 0, false, "", "", ""},
                      LineCase{"MaximumZeroWithEcho", "abc\r", 0, true, "", "\a\a\a\r\n", ""},
                      LineCase{"Byte127IsStored", "\x7f\r", 10, false, "\x7f", "", ""},
                      LineCase{"HighBytesNeverStored",
                               "\x80"
                               "a\xff\r",
                               10, false, "a", "", ""},
                      LineCase{"HighBytesRingWithEcho",
                               "\x80"
                               "a\xff\r",
                               10, true, "a", "\aa\a\r\n", ""},
                      LineCase{"ControlBytesSilentWithoutEcho",
                               "\x01\x09\x1b"
                               "5\r",
                               10, false, "5", "", ""},
                      LineCase{"ControlBytesRingWithEcho", std::string("\x01\x09\x1b\x7", 4) + "5\r", 10, true, "5",
                               "\a\a\a\a5\r\n", ""},
                      LineCase{"NulSendsNothingEvenWithEcho", std::string("\0a\r", 3), 10, true, "a", "a\r\n", ""},
                      LineCase{"BytesAfterCrStayQueued", "1\r2\r", 10, false, "1", "", "2\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineTransfer, PortZeroAndClosedPortEmptyTheLineAndReturnAtOnce) {
    for (uint8_t port : {0, 2}) {
        // Without this the second port would be judged on the calls of the first as well.
        fake::ForgetCalls();
        ShortText line = Junk();
        ReadLine(port, line, 10, false);
        EXPECT_EQ(line.Length, 0);
        // The one clock reading is made even for a port that cannot be read. No status check, read
        // or deadline may follow it, since with no device there is nothing to wait for.
        EXPECT_EQ(fake::Calls(true), Calls{"GetTickCount"}) << "port " << int(port);
    }
}

// Which operation sends each answer shows only when transmissions are refused:
// WriteChar (and WriteText, byte by byte through it) retries, WriteCharNoWait
// gives up after one attempt.
struct EchoCase {
    // As in LineCase, this ends up in the test name.
    const char* name;
    std::string arriving;
    uint8_t maxLength;
    bool echo;
    bool lfEndsLine;
    std::string sent;        // every transmission accepted
    std::string sentRefused; // every byte refused at its first attempt
};

void PrintTo(const EchoCase& c, std::ostream* out) { *out << c.name; }

// Holds the steps both tests share, so that they differ only in whether refusals are armed
// beforehand.
class EchoAndBells : public FakePlatform, public ::testing::WithParamInterface<EchoCase> {
  protected:
    void ReadTheLine() {
        const EchoCase& c = GetParam();
        OpenPortTwo();
        // Written straight into the table because OpenPort takes no argument for the line end. The
        // table counts from 0, so port 2 is entry 1.
        PortTable[1].LfEndsLine = c.lfEndsLine;
        fake::Arrive(0, c.arriving);
        ShortText line{};
        ReadLine(2, line, c.maxLength, c.echo);
    }
};

TEST_P(EchoAndBells, AllGoOutWhenAccepted) {
    ReadTheLine();
    EXPECT_EQ(fake::Transmitted(), GetParam().sent);
    // With nothing refused, each byte takes exactly one attempt; a higher count would mean a
    // needless retry.
    EXPECT_EQ(CountOf(fake::Calls(), "TransmitCommChar"), static_cast<long>(GetParam().sent.size()));
}

TEST_P(EchoAndBells, RetriedOnesGoOutAndSingleAttemptsAreLostWhenRefused) {
    const EchoCase& c = GetParam();
    // Must come before the read, which does all the sending.
    fake::RefuseFirstAttempts();
    ReadTheLine();
    EXPECT_EQ(fake::Transmitted(), c.sentRefused);
    // Two attempts at each byte that went out, one at each that was lost.
    const auto attempts = static_cast<long>(2 * c.sentRefused.size() + (c.sent.size() - c.sentRefused.size()));
    // For CancelOnEmptyLineRingsOnce, sent is 3 bytes and sentRefused is 2: CR and LF take two
    // attempts each and the lost bell one, 2 * 2 + (3 - 2) = 5.
    EXPECT_EQ(CountOf(fake::Calls(), "TransmitCommChar"), attempts);
}

// Every byte that rings a bell with echo on: the control bytes other than
// backspace, LF, CR and CAN, and bytes 128 to 255.
std::string RingingBytes() {
    std::string bytes;
    // Starts at 1 because NUL is passed over silently, and 127 is left out because it is stored
    // like a printable byte. That gives 27 control bytes and 128 high ones, 155 in all.
    for (int code = 1; code < 256; ++code)
        if ((code < 32 && code != 8 && code != 10 && code != 13 && code != 24) || code >= 128)
            bytes += static_cast<char>(code);
    return bytes;
}

// Where the last two strings of a row differ, the missing byte was sent with a single attempt.
// Only the bell for a cancel on an empty line is lost that way; the bell for a backspace on an
// empty line is retried. NothingElseWithoutEcho walks through an edit, a cancel, a byte beyond the
// maximum of 2 and all the ringing bytes, and must send nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, EchoAndBells,
    ::testing::Values(
        EchoCase{"PrintableEchoedThenLineEnd", "ab\r", 10, true, false, "ab\r\n", "ab\r\n"},
        EchoCase{"PrintableBeyondTheMaximumRings", "abc\r", 2, true, false, "ab\a\r\n", "ab\a\r\n"},
        EchoCase{"BackspaceErases", "ab\b\r", 10, true, false, "ab" + Erase + "\r\n", "ab" + Erase + "\r\n"},
        EchoCase{"BackspaceOnEmptyLineRings", "\b\r", 10, true, false, "\a\r\n", "\a\r\n"},
        EchoCase{"CancelErasesEachCharacter", "abc\x18\r", 10, true, false, "abc" + Erase + Erase + Erase + "\r\n",
                 "abc" + Erase + Erase + Erase + "\r\n"},
        EchoCase{"CancelOnEmptyLineRingsOnce", "\x18\r", 10, true, false, "\a\r\n", "\r\n"},
        EchoCase{"LfIgnoredWhereCrEnds", "a\n\r", 10, true, false, "a\r\n", "a\r\n"},
        EchoCase{"CrIgnoredWhereLfEnds", "a\r\n", 10, true, true, "a\r\n", "a\r\n"},
        EchoCase{"OtherBytesRing", RingingBytes() + "\r", 10, true, false,
                 std::string(RingingBytes().size(), '\a') + "\r\n", std::string(RingingBytes().size(), '\a') + "\r\n"},
        EchoCase{"BackspaceOnEmptyLineRingsWithoutEcho", "\b\r", 10, false, false, "\a", "\a"},
        EchoCase{"CancelOnEmptyLineRingsOnceWithoutEcho", "\x18\r", 10, false, false, "\a", ""},
        EchoCase{"NothingElseWithoutEcho", "ab\bc\x18xyz" + RingingBytes() + "\n\r", 2, false, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A read that fails gives no byte, whatever the buffer holds; polling goes on.
struct ReadFailure {
    // What the failing read returns. The 2 among the values shows that a positive result is not
    // enough to count as a byte received.
    int16_t result;
    bool byteLost; // the device took the byte along with the failure
};

void PrintTo(const ReadFailure& c, std::ostream* out) { *out << "result " << c.result; }

class FailedRead : public FakePlatform, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(FailedRead, ReadCharGivesNul) {
    OpenPortTwo();
    // Two different bytes, so that the second ReadChar shows whether the first one was used up by
    // the failure or is still queued.
    fake::Arrive(0, "QR");
    fake::FailReads(1, GetParam().result);
    EXPECT_EQ(ReadChar(2), '\0');
    EXPECT_EQ(ReadChar(2), GetParam().byteLost ? 'R' : 'Q');
}

TEST_P(FailedRead, ReadLineGoesOnWithoutTheByte) {
    OpenPortTwo();
    fake::Arrive(0, "ab\r");
    fake::FailReads(1, GetParam().result);
    ShortText line{};
    ReadLine(2, line, 10, true);
    // If the device keeps the byte, the next pass reads the a and the line is "ab"; if it loses
    // it, the line starts at b. The echo has to match the line in both cases.
    const std::string expected = GetParam().byteLost ? "b" : "ab";
    EXPECT_EQ(LineOf(line), expected);
    EXPECT_EQ(fake::Transmitted(), expected + "\r\n") << "no echo of a byte not received";
}

INSTANTIATE_TEST_SUITE_P(Results, FailedRead,
                         ::testing::Values(ReadFailure{0, false}, ReadFailure{-1, true}, ReadFailure{2, true},
                                           ReadFailure{INT16_MIN, true}),
                         PrintedName());

// The clock advances 1 ms at each reading of it, one reading per pass.
TEST_F(LineTransfer, TimeLimitEndsInTheFirstPassPastOneSecondAndHandlesThatPassByte) {
    const uint32_t start = 50'000;
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // bytes arriving at start + 1001, line, left unread
        {"z", "abz", ""},
        {"\r", "ab", ""},
        {"", "ab", ""},
    };
    for (const auto& [last, expected, unread] : cases) {
        // Resets the fixture for each case, since the loop never closes the port it opens.
        SetUp();
        OpenPortTwo();
        fake::SetClock(start, 1);
        fake::Arrive(start + 5, "ab");
        fake::Arrive(start + 1001, last);
        // Arrives one tick too late. If the read ran one pass too many, this y would turn up in
        // the line.
        fake::Arrive(start + 1002, "y");
        ShortText line{};
        ReadLine(2, line, 10, false);
        EXPECT_EQ(LineOf(line), expected);
        // The start tick is 50000. A reading of 51000 is exactly 1000 ms later and does not end
        // the read; 51001 does, and taking that reading moves the clock on to 51002.
        EXPECT_EQ(fake::Now(), start + 1002) << "the last pass read the clock at start + 1001";
    }
}

TEST_F(LineTransfer, SteadyBytesDoNotExtendTheLimit) {
    OpenPortTwo();
    fake::SetClock(0, 1);
    // One byte every 10 ms for three seconds, so a limit that restarted at each byte would run on
    // past tick 3000.
    for (uint32_t tick = 0; tick < 3000; tick += 10)
        fake::Arrive(tick, "x");
    ShortText line{};
    ReadLine(2, line, 10, false);
    // The first ten bytes fill the line. A full line does not end the read: later bytes are taken
    // and dropped until the limit.
    EXPECT_EQ(LineOf(line), "xxxxxxxxxx");
    EXPECT_EQ(fake::Now(), 1002u);
}

// The limit is the unsigned difference of two tick counts, so it holds the same
// just below 2^31 (where a signed sum of start and limit turns negative) and
// across the wrap at 2^32.
TEST_F(LineTransfer, TimeLimitIsOneSecondWhereverTheTickCountStands) {
    // The first start puts start + 1000 exactly on 2^31, and the next two cross it partway. The
    // fourth crosses 2^32: the last pass reads tick 700, and 700 less the start, taken modulo
    // 2^32, is still 1001.
    for (uint32_t start : {0x80000000u - 1000, 0x80000000u - 500, 0x80000000u - 1, 0xFFFFFFFFu - 300, 0u}) {
        SetUp();
        OpenPortTwo();
        fake::SetClock(start, 1);
        fake::Arrive(start + 300, "7.02\r");
        ShortText line{};
        ReadLine(2, line, 10, false);
        EXPECT_EQ(LineOf(line), "7.02") << "start " << start;

        fake::SetClock(start, 1);
        // The first read took everything up to its CR, so this one meets silence. The line still
        // holds "7.02" when it starts, which makes the zero length below proof that ReadLine
        // emptied it.
        ReadLine(2, line, 10, false);
        EXPECT_EQ(line.Length, 0);
        EXPECT_EQ(fake::Now(), start + 1002) << "silent line from start " << start;
    }
}

TEST_F(LineTransfer, PendingErrorReadsNothingAndPollingGoesOn) {
    OpenPortTwo();
    fake::Arrive(0, "5\r");
    fake::FailStatusChecks(3);
    ShortText line{};
    ReadLine(2, line, 10, false);
    EXPECT_EQ(LineOf(line), "5");
    // One read for each of the two bytes and none for the three passes that met an error. The full
    // list is asked for because the plain one leaves out polling calls such as ReadComm.
    EXPECT_EQ(CountOf(fake::Calls(true), "ReadComm"), 2);
}

TEST_F(LineTransfer, LineThatGoesDownMidReplyEndsAtOnceWithNothing) {
    OpenPortTwo();
    fake::SetClock(500, 1);
    fake::Arrive(500, "pH  7.");
    // At one byte a pass the six characters are in well before tick 520, so ReadLine has a
    // fragment in hand when the line drops and must discard it.
    fake::DropLine(520);
    ShortText line = Junk();
    ReadLine(2, line, 10, false);
    EXPECT_EQ(LineOf(line), "") << "a fragment of a reply is no reply";
    // The limit would have ended the read only after tick 1500.
    EXPECT_LT(fake::Now(), 530u) << "ended when the line went down, not at the limit";
    EXPECT_EQ(fake::Calls(), Calls{}) << "nothing sent, nothing closed";
    // This early way out has to clear the deadline just as the normal end does.
    EXPECT_FALSE(fake::HasDeadline());
}

TEST_F(LineTransfer, DeadlineIsTheStartTickAndTheLimitAndIsClearedAtTheEnd) {
    OpenPortTwo();
    // So close to the wrap that start plus limit would not fit in 32 bits. The call carries the
    // two numbers separately, and the start must print unsigned, as 4294967040.
    fake::SetClock(0xFFFFFF00u, 1);
    fake::Arrive(0xFFFFFF10u, "7\r");
    ShortText line{};
    ReadLine(2, line, 10, false);
    const Calls calls = fake::Calls(true);
    // Stops the test here if the list is short, as the indexing below would otherwise run past its
    // end.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "GetTickCount") << "the start tick is taken first";
    EXPECT_EQ(calls[1], "SetCommDeadline(5,4294967040,1000)");
    EXPECT_EQ(calls.back(), "ClearCommDeadline(5)");
    // Set once for the line, not once per pass.
    EXPECT_EQ(CountOf(calls, "SetCommDeadline"), 1);
}

TEST_F(LineTransfer, ReadCharNeverWaits) {
    OpenPortTwo();
    EXPECT_EQ(ReadChar(2), '\0');
    // The status check shows nothing waiting, so there is no read and no look at the clock.
    EXPECT_EQ(fake::Calls(true), Calls{"GetCommError(5)"});
    // Port 1 is closed and gives the same NUL, so a caller cannot tell a closed port from a silent
    // one by the result.
    EXPECT_EQ(ReadChar(1), '\0');
    fake::Arrive(0, "Q");
    EXPECT_EQ(ReadChar(2), 'Q');
}

TEST_F(LineTransfer, WriteCharWaitsForRoomInTheTransmitQueue) {
    OpenPortTwo();
    // Port 2 has a transmit queue of 100. Counts of 100 and 150 both mean no room, and the first
    // count below the size, 99, lets the byte go.
    fake::SetOutQueue({100, 100, 150, 99});
    WriteChar(2, 'a');
    EXPECT_EQ(fake::Calls(true), (Calls{"GetCommError(5)", "GetCommError(5)", "GetCommError(5)", "GetCommError(5)",
                                        "TransmitCommChar(5,0x61)"}));
    EXPECT_EQ(fake::Transmitted(), "a");
}

TEST_F(LineTransfer, WriteCharRetriesARefusedByteAndGivesUpOnAnError) {
    OpenPortTwo();
    fake::RefuseTransmits(2);
    WriteChar(2, 'a');
    // Two refusals and the attempt that succeeds.
    EXPECT_EQ(CountOf(fake::Calls(), "TransmitCommChar"), 3);
    EXPECT_EQ(fake::Transmitted(), "a");

    fake::ForgetCalls();
    fake::FailStatusChecks(1);
    WriteChar(2, 'b');
    // One status check and no transmission: an error drops the byte, where a full queue or a
    // refusal would only delay it.
    EXPECT_EQ(fake::Calls(true), Calls{"GetCommError(5)"});
}

TEST_F(LineTransfer, WriteCharNoWaitMakesOneAttempt) {
    OpenPortTwo();
    fake::SetOutQueue({100});
    WriteCharNoWait(2, 'a');
    fake::RefuseTransmits(1);
    WriteCharNoWait(2, 'b');
    fake::FailStatusChecks(1);
    WriteCharNoWait(2, 'c');
    WriteCharNoWait(2, 'd');
    EXPECT_EQ(fake::Transmitted(), "d");
    // The a finds the queue full and the c meets an error, so neither is attempted. The b is
    // attempted and refused, and the d goes out.
    EXPECT_EQ(CountOf(fake::Calls(), "TransmitCommChar"), 2);
}

TEST_F(LineTransfer, WriteTextLosesOnlyTheByteThatMetAnError) {
    OpenPortTwo();
    // The error is used up on the a; the bytes after it are still sent, because each goes through
    // a WriteChar of its own.
    fake::FailStatusChecks(1);
    WriteText(2, MakeShortText("abc"));
    WriteText(2, MakeShortText(""));
    EXPECT_EQ(fake::Transmitted(), "bc");
}

TEST_F(LineTransfer, TransfersOnAClosedPortDoNothing) {
    WriteChar(2, 'a');
    WriteCharNoWait(2, 'a');
    WriteText(2, MakeShortText("abc"));
    EXPECT_EQ(ReadChar(2), '\0');
    // Not even a status check is made. ReadLine is not among these calls because it reads the
    // clock on a closed port too.
    EXPECT_EQ(fake::Calls(true), Calls{});
}

// No port is set this way by the driver, but the table allows it: LF ends the
// line and CR is ignored, with the echo of the other convention.
TEST_F(LineTransfer, PortWhoseLinesEndAtLf) {
    OpenPortTwo();
    PortTable[1].LfEndsLine = true;
    fake::Arrive(0, "ab\rc\nd");
    ShortText line{};
    ReadLine(2, line, 10, true);
    EXPECT_EQ(LineOf(line), "abc");
    // The CR inside the line is neither stored, echoed nor answered with a bell. The LF that ends
    // the line is still echoed as CR LF.
    EXPECT_EQ(fake::Transmitted(), "abc\r\n");
    EXPECT_EQ(fake::Unread(), "d");
}
