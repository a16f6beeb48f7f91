// SPDX-License-Identifier: MIT
#include "dialogue_cases.h"
#include "fake_fixture.h"
#include "param_names.h"
#include "ph_driver.h"

#include <cfenv>
#include <cmath>

namespace {

const Calls OpenAndSet = {"BuildCommDCB(COM2 19200,N,8,1)",
                          "OpenComm(COM2,100,100)",
                          "BuildCommDCB(COM2 9600,N,8,1)",
                          "SetCommState(5)",
                          "FlushComm(5,1)",
                          "FlushComm(5,0)"};

// The reply is read, then the port closed.
const Calls ReadAndClose = {"CloseComm(5)"};

Calls Concat(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Calls Transmissions(const std::string& bytes) {
    Calls calls;
    for (char byte : bytes) {
        char call[40];
        std::snprintf(call, sizeof call, "TransmitCommChar(5,0x%02X)", static_cast<unsigned char>(byte));
        calls.push_back(call);
    }
    return calls;
}

} // namespace

using Measurement = FakePlatform;

class Query : public FakePlatform, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(Query, OpensSetsFlushesSendsReadsAndCloses) {
    const DialogueCase& c = GetParam();
    fake::Arrive(20, c.reply);
    EXPECT_EQ(EAD(c.channel), c.value);
    EXPECT_EQ(fake::Calls(), Concat(Concat(OpenAndSet, Transmissions(c.command)), ReadAndClose));
    EXPECT_EQ(fake::LineSettings(), "9600,N,8,1") << "the line as the meter speaks it";
    EXPECT_FALSE(fake::HasDeadline());
    EXPECT_FALSE(PortTable[1].Opened);
}

INSTANTIATE_TEST_SUITE_P(Dialogues, Query, ::testing::ValuesIn(DialogueCases), PrintedName());

TEST_F(Measurement, SilentMeterGivesNoValueAfterTheTimeLimit) {
    fake::SetClock(7000, 1);
    EXPECT_EQ(EAD(1), NoValue);
    EXPECT_EQ(fake::Now(), 7000u + 1002);
    EXPECT_EQ(fake::Calls().back(), "CloseComm(5)");
}

TEST_F(Measurement, StaleBytesAreFlushedBeforeTheQuery) {
    fake::Arrive(0, "99.99\r");
    fake::Arrive(100, "pH  7.02\r");
    EXPECT_EQ(EAD(0), 7.02);
}

TEST_F(Measurement, BytesAfterTheReplyLineAreNotRead) {
    fake::Arrive(10, "mV   100\r\nmV   200\r");
    EXPECT_EQ(EAD(1), 100);
    EXPECT_EQ(fake::Unread(), "\nmV   200\r");
}

TEST_F(Measurement, PortLeftOpenIsUsedAsItIsAndClosedAtTheEnd) {
    OpenPortTwo();
    fake::Arrive(10, "t = 19 C\r");
    EXPECT_EQ(EAD(2), 19);
    EXPECT_EQ(fake::Calls(),
              Concat(Concat({"BuildCommDCB(COM2 9600,N,8,1)", "SetCommState(5)", "FlushComm(5,1)", "FlushComm(5,0)"},
                            Transmissions("?RD t\r")),
                     ReadAndClose));
}

TEST_F(Measurement, PortThatCannotBeOpenedGivesNoValueWithoutWaiting) {
    fake::SetOpenResult(comm::OpenBusy);
    fake::SetClock(100, 1);
    EXPECT_EQ(EAD(0), NoValue);
    EXPECT_EQ(fake::Calls(true), (Calls{"BuildCommDCB(COM2 19200,N,8,1)", "OpenComm(COM2,100,100)", "GetTickCount"}));
}

TEST_F(Measurement, FailedCloseLeavesThePortForTheNextReadingToCloseAgain) {
    fake::FailCloses(1);
    fake::Arrive(10, "pH  7.00\r");
    EXPECT_EQ(EAD(0), 7.0);
    EXPECT_TRUE(PortTable[1].Opened);
    fake::ForgetCalls();
    fake::Arrive(fake::Now() + 10, "pH  6.50\r");
    EXPECT_EQ(EAD(0), 6.5);
    const Calls calls = fake::Calls();
    EXPECT_EQ(calls.front(), "BuildCommDCB(COM2 9600,N,8,1)") << "no second open";
    EXPECT_EQ(calls.back(), "CloseComm(5)");
    EXPECT_FALSE(PortTable[1].Opened);
}

TEST_F(Measurement, CommandByteLostToAnErrorLeavesTheRestOfTheReading) {
    OpenPortTwo();
    // The first check looks for stray bytes before the flush; the second is the first command byte's.
    fake::FailStatusChecks(2);
    fake::Arrive(10, "pH  7.02\r");
    EXPECT_EQ(EAD(0), 7.02);
    EXPECT_EQ(fake::Transmitted(), "RD pH\r");
}

TEST_F(Measurement, FailedSetAndFlushesAreIgnored) {
    fake::FailSetStates(1);
    fake::FailFlushes(2);
    fake::Arrive(10, "pH  7.02\r");
    EXPECT_EQ(EAD(0), 7.02);
    EXPECT_EQ(fake::Calls(), Concat(Concat(OpenAndSet, Transmissions("?RD pH\r")), ReadAndClose));
}

TEST_F(Measurement, ReadingLeavesTheCallersRoundingModeAlone) {
    fake::Arrive(10, "0.1\r");
    std::fesetround(FE_DOWNWARD);
    const double reading = EAD(3);
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    std::fesetround(FE_TONEAREST);
    // Stored as a double under the caller's mode: rounded down from the extended value.
    EXPECT_EQ(reading, std::nextafter(0.1, 0.0));
}

namespace {

// One reading of a scene: the pause before it, bytes that arrive at ticks
// counted from its start, and the value it must give.
struct SceneReading {
    uint32_t pauseMs;
    int16_t channel;
    std::vector<std::pair<uint32_t, std::string>> arrivals;
    double value;
    bool busy = false; // the port cannot be opened for this reading
};

struct LateReplyScene {
    const char* name;
    std::vector<SceneReading> readings;
};

const std::string PhReply = "pH  7.02\r";
const std::string MvReply = "mV  -123\r";
const std::string CelsiusReply = "t = 25 C\r";

// A reply that trickles in at 150 ms a byte, from tick 10.
std::vector<std::pair<uint32_t, std::string>> Trickling(const std::string& reply) {
    std::vector<std::pair<uint32_t, std::string>> arrivals;
    for (size_t i = 0; i < reply.size(); ++i)
        arrivals.emplace_back(10 + 150 * i, reply.substr(i, 1));
    return arrivals;
}

// The fake clock moves 1 ms at each look at it: a reading that runs out of
// time ends 1001 ticks after its line input began. The meters of these
// scenes answer no query: their bytes come when the scene says.
const LateReplyScene LateReplyScenes[] = {
    // After a reading that ran out of time, the next listens before it asks.
    {"LateReplyIsHeardBeforeTheQueryAndTheOwnOneTaken",
     {{0, 0, {}, NoValue}, {0, 1, {{50, PhReply}, {200, MvReply}}, -123}}},
    {"OwedReplyIsListenedForUntilTwiceTheLimitFromItsQuery",
     {{0, 0, {}, NoValue}, {900, 1, {{50, PhReply}, {200, MvReply}}, -123}}},
    {"OwedReplyIsForgottenAfterTwiceTheLimitFromItsQuery", {{0, 0, {}, NoValue}, {1000, 1, {{10, MvReply}}, -123}}},
    {"ReplyInTimeLeavesNothingOwed", {{0, 0, {{10, PhReply}}, 7.02}, {0, 1, {{10, MvReply}}, -123}}},
    // The original's rule for a meter that sends no CR and falls quiet: what came is the line.
    {"LineThatFellQuietWithoutItsCrIsConverted", {{0, 0, {{10, "pH  7.02"}}, 7.02}}},
    // A reply still coming in at the limit is cut: 7 for 7.02 is no reading.
    {"ReplyStartingJustBeforeTheLimitIsCut", {{0, 0, {{995, PhReply}}, NoValue}, {0, 1, {{1100, MvReply}}, -123}}},
    {"TricklingReplyIsCut", {{0, 1, Trickling(MvReply), NoValue}}},
    // The rest of a reply that fell quiet comes later: it is the earlier query's, not a pH of 2.
    {"RestOfAQuietReplyIsDropped", {{0, 0, {{10, "pH  7.0"}}, 7.0}, {0, 0, {{5, "2\r"}, {100, PhReply}}, 7.02}}},
    // A stray line still coming in when the queues are emptied is waited out before the query.
    {"StrayLineStillComingAtTheFlushIsWaitedOut", {{0, 1, {{0, "99.9"}, {5, "9\r"}, {200, MvReply}}, -123}}},
    // A channel the meter does not have sends no query, so its silence owes nothing.
    {"ReadingWithoutAQueryOwesNothing", {{0, 3, {}, NoValue}, {0, 0, {{10, PhReply}}, 7.02}}},
    // Nor does it take the late line, which then is owed no more.
    {"ReadingWithoutAQueryDropsTheLateLineAndSettlesIt",
     {{0, 0, {}, NoValue}, {0, 3, {{5, "42\r"}, {10, " 43\r"}}, 43}, {0, 1, {{10, MvReply}}, -123}}},
    {"PortThatDidNotOpenKeepsWhatWasOwed",
     {{0, 0, {}, NoValue}, {0, 1, {}, NoValue, true}, {0, 1, {{5, PhReply}, {100, MvReply}}, -123}}},
};

void PrintTo(const LateReplyScene& scene, std::ostream* out) { *out << scene.name; }

class LateReply : public FakePlatform, public ::testing::WithParamInterface<LateReplyScene> {};

} // namespace

TEST_P(LateReply, ValueIsOnlyTheAnswerToItsOwnQuery) {
    int index = 0;
    for (const SceneReading& reading : GetParam().readings) {
        fake::SetClock(fake::Now() + reading.pauseMs, 1);
        if (reading.busy)
            fake::SetOpenResult(comm::OpenBusy);
        for (const auto& [tick, bytes] : reading.arrivals)
            fake::Arrive(fake::Now() + tick, bytes);
        EXPECT_EQ(EAD(reading.channel), reading.value) << "reading " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, LateReply, ::testing::ValuesIn(LateReplyScenes),
                         [](const auto& info) { return std::string(info.param.name); });
