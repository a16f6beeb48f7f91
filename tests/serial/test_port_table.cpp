// SPDX-License-Identifier: MIT
// The four ports as four entries of their own, each on its own device, and the
// operations on ports that are closed or out of range while others are open.
#include "fake_fixture.h"
#include "param_names.h"

#include <functional>

namespace {

// Compares field by field, so a field added to PortEntry must be added here too, or changes to it
// would go unnoticed by the tests below.
bool SameEntry(const PortEntry& a, const PortEntry& b) {
    return a.Opened == b.Opened && a.CommId == b.CommId && a.InQueueSize == b.InQueueSize &&
           a.OutQueueSize == b.OutQueueSize && a.LfEndsLine == b.LfEndsLine;
}

std::string Name(int port) { return "COM" + std::to_string(port); }
// The device number as it appears in the recorded calls, which name a port only when it is
// validated or opened and go by this number afterwards.
std::string Id(int port) { return std::to_string(fake::IdOf(port)); }
// A line rate of its own for each port: 2400 to 19200.
int32_t RateOf(int port) { return 1200 << port; }

} // namespace

class EachPort : public FakePlatform, public ::testing::WithParamInterface<int> {};

TEST_P(EachPort, OpensAndClosesItsOwnEntryOnly) {
    const int port = GetParam();
    // Sizes that differ by port and by direction, 13 and 23 for port 3, so that a value stored in
    // the wrong entry or the wrong field cannot pass for the right one.
    const auto in = static_cast<uint16_t>(10 + port);
    const auto out = static_cast<uint16_t>(20 + port);
    ASSERT_TRUE(OpenPort(static_cast<uint8_t>(port), in, out));
    EXPECT_EQ(fake::Calls(),
              (Calls{"BuildCommDCB(" + Name(port) + " 19200,N,8,1)",
                     "OpenComm(" + Name(port) + "," + std::to_string(in) + "," + std::to_string(out) + ")"}));
    for (int other = 1; other <= PortCount; ++other) {
        const PortEntry& entry = PortTable[other - 1];
        if (other == port) {
            EXPECT_TRUE(entry.Opened);
            EXPECT_EQ(entry.CommId, fake::IdOf(port));
            EXPECT_EQ(entry.InQueueSize, in);
            EXPECT_EQ(entry.OutQueueSize, out);
        } else {
            // An open must not write to its neighbours, so they still equal the closed entry in
            // every field.
            EXPECT_TRUE(SameEntry(entry, ClosedPort)) << "entry of port " << other;
        }
    }
    fake::ForgetCalls();
    ClosePort(static_cast<uint8_t>(port));
    EXPECT_EQ(fake::Calls(), Calls{"CloseComm(" + Id(port) + ")"});
    // Asks the device first and then, in the loop below, the table; the two have to agree after a
    // close.
    EXPECT_FALSE(fake::IsOpen(port));
    for (int other = 1; other <= PortCount; ++other)
        EXPECT_FALSE(PortTable[other - 1].Opened) << "port " << other;
}

INSTANTIATE_TEST_SUITE_P(Ports, EachPort, ::testing::Values(1, 2, 3, 4), PrintedName());

using PortTableTest = FakePlatform;

// All four open at once: every operation reaches the device of its own port.
TEST_F(PortTableTest, FourPortsOpenAtOnceEachTalkToTheirOwnDevice) {
    // All four are opened before any is used, so that a device number shared between entries would
    // show in the loop that follows.
    for (int port = 1; port <= PortCount; ++port)
        ASSERT_TRUE(OpenPort(static_cast<uint8_t>(port), 100, 100)) << "port " << port;
    for (int port = 1; port <= PortCount; ++port) {
        SCOPED_TRACE(port);
        const auto p = static_cast<uint8_t>(port);
        fake::ForgetCalls();
        SetPortParams(p, RateOf(port), 8, 'n', 1);
        FlushPort(p, 'I');
        // As many letters as the port number, so the output itself tells which port it came from.
        WriteText(p, MakeShortText(std::string(static_cast<size_t>(port), 'w')));
        fake::Arrive(fake::Now(), "line " + std::to_string(port) + "\r", port);
        ShortText line{};
        ReadLine(p, line, 10, false);
        EXPECT_EQ(View(line), "line " + std::to_string(port));
        const Calls calls = fake::Calls();
        ASSERT_GE(calls.size(), 3u);
        // The first two calls are the BuildCommDCB and SetCommState of SetPortParams, which makes
        // the flush the third.
        EXPECT_EQ(calls[2], "FlushComm(" + Id(port) + ",1)");
        for (int other = 1; other <= PortCount; ++other) {
            EXPECT_EQ(fake::Transmitted(other), other == port ? std::string(static_cast<size_t>(port), 'w') : "")
                << "device of port " << other;
            // Line settings stay on a device, so ports already visited must still have their own
            // rate and later ones none. In the turn of port 2 that is 2400 and 4800 for ports 1
            // and 2, and an empty text for 3 and 4, because opening alone sets nothing.
            EXPECT_EQ(fake::LineSettings(other), other <= port ? std::to_string(RateOf(other)) + ",N,8,1" : "")
                << "device of port " << other;
        }
    }
    // Closing one leaves the others open and usable.
    ClosePort(3);
    EXPECT_FALSE(PortTable[2].Opened);
    fake::ForgetCalls();
    // The ports on both sides of the closed one, each of which must still send to its own device.
    for (int port : {1, 2, 4}) {
        EXPECT_TRUE(PortTable[port - 1].Opened) << port;
        WriteChar(static_cast<uint8_t>(port), 'k');
        EXPECT_EQ(fake::Transmitted(port), "k") << port;
    }
}

TEST_F(PortTableTest, AFailedOpenOfOnePortLeavesAnOpenNeighbourAlone) {
    ASSERT_TRUE(OpenPort(3, 100, 100));
    // Makes only the open of port 4 fail, right next to the open port 3.
    fake::SetOpenResult(comm::OpenBusy, 4);
    EXPECT_FALSE(OpenPort(4, 7, 7));
    EXPECT_FALSE(PortTable[3].Opened);
    EXPECT_TRUE(PortTable[2].Opened);
    // Number and size still come from the first open; the 7 passed for port 4 must not appear
    // here.
    EXPECT_EQ(PortTable[2].CommId, fake::IdOf(3));
    EXPECT_EQ(PortTable[2].InQueueSize, 100);
}

// Wraps calls with different signatures into one that takes just the port, so a single test body
// can run them all.
struct Operation {
    const char* name;
    std::function<void(uint8_t port)> run;
    Calls callsOnAClosedPort; // an out-of-range number makes the same
};

void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

// ReadLine is the only one that leaves a call behind, since it reads the clock before it gives up.
// The two reads check their results inside their own lambdas, because the test body sees only the
// calls. OpenPort and PortValid are not listed: on a closed port with a valid number they do call
// the platform.
const Operation Operations[] = {
    {"SetPortParams", [](uint8_t port) { SetPortParams(port, 9600, 8, 'n', 1); }, {}},
    {"FlushPort", [](uint8_t port) { FlushPort(port, 'B'); }, {}},
    {"ClosePort", [](uint8_t port) { ClosePort(port); }, {}},
    {"ReadChar", [](uint8_t port) { EXPECT_EQ(ReadChar(port), '\0'); }, {}},
    {"WriteCharNoWait", [](uint8_t port) { WriteCharNoWait(port, 'a'); }, {}},
    {"WriteChar", [](uint8_t port) { WriteChar(port, 'a'); }, {}},
    {"WriteText", [](uint8_t port) { WriteText(port, MakeShortText("abc")); }, {}},
    {"ReadLine",
     [](uint8_t port) {
         // Not empty to begin with, so the zero length below shows that ReadLine cleared it.
         ShortText line = MakeShortText("left over");
         ReadLine(port, line, 10, true);
         EXPECT_EQ(line.Length, 0);
     },
     {"GetTickCount"}},
};

class ClosedOrOutOfRange : public FakePlatform, public ::testing::WithParamInterface<Operation> {};

// Port 2 is open with bytes waiting; the operation on any other number must
// neither touch its device nor its entry.
TEST_P(ClosedOrOutOfRange, DoesNothingWhileAnotherPortIsOpen) {
    const Operation& operation = GetParam();
    OpenPortTwo();
    fake::Arrive(0, "7\r");
    // A copy and not a reference, which would compare the entry with itself.
    const PortEntry before = PortTable[1];
    // First the closed ports of the table, then numbers outside it; both kinds must behave the
    // same.
    for (uint8_t port : {1, 3, 4, 0, 5, 255}) {
        SCOPED_TRACE(int(port));
        fake::ForgetCalls();
        operation.run(port);
        EXPECT_EQ(fake::Calls(true), operation.callsOnAClosedPort);
        EXPECT_TRUE(SameEntry(PortTable[1], before));
        EXPECT_TRUE(fake::IsOpen(2));
        // The waiting bytes are what a read would take if it went to the wrong device.
        EXPECT_EQ(fake::Unread(), "7\r");
        EXPECT_EQ(fake::Transmitted(), "");
    }
    // The closed entries must also come through unchanged, not just the open one.
    for (int other : {1, 3, 4})
        EXPECT_TRUE(SameEntry(PortTable[other - 1], ClosedPort)) << "port " << other;
}

INSTANTIATE_TEST_SUITE_P(Operations, ClosedOrOutOfRange, ::testing::ValuesIn(Operations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortTableTest, OutOfRangeNumbersNeitherValidateNorOpenWhileAPortIsOpen) {
    OpenPortTwo();
    for (uint8_t port : {0, 5, 255}) {
        EXPECT_FALSE(PortValid(port)) << int(port);
        EXPECT_FALSE(OpenPort(port, 100, 100)) << int(port);
    }
    // With a valid number both functions would at least call BuildCommDCB, so an empty list shows
    // that the number is rejected before any text is built for the platform.
    EXPECT_EQ(fake::Calls(true), Calls{});
}
