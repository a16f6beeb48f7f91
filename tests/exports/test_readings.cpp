// SPDX-License-Identifier: MIT
// Readings through the loaded library against the simulated meter: the
// commands on the line, the values in each form, failures, rounding.
#include "device_probe.h"
#include "driver_library.h"
#include "host_fixture.h"

#include <cfenv>
#include <chrono>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

using HostReading = HostTest;

// The scaled value is the reading times the channel's factor: 7.02 * 100 = 702, -123.0 * 1 = -123
// and 25.0 * 10 = 250.
struct ChannelCase {
    int16_t channel;
    const char* command;
    double reading; // the simulator's default for the channel
    int32_t scaled;
};

// The received bytes are collected after each call, which shows that every form sends its own
// command and none reuses an earlier reading.
TEST_P(HostReading, EachChannelThroughEadEaAndPead) {
    const ChannelCase cases[] = {
        {0, "?RD pH\r", 7.02, 702},
        {1, "?RD mV\r", -123.0, -123},
        {2, "?RD t\r", 25.0, 250},
    };
    Load();
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(driver.EAD(c.channel), c.reading);
        EXPECT_EQ(NewlyReceived(), c.command);
        EXPECT_EQ(driver.EA(c.channel), c.scaled);
        EXPECT_EQ(NewlyReceived(), c.command);
        EXPECT_EQ(*driver.PEAD(c.channel), c.reading);
        EXPECT_EQ(NewlyReceived(), c.command);
    }
}

TEST_P(HostReading, ReplyWithoutNumberGivesNoValueInTheScaleOfEachChannel) {
    // EA scales the no-value mark like a reading: -777 times 100, 1 and 10. EAD and PEAD give it
    // unscaled.
    const struct {
        int16_t channel;
        int32_t scaled;
    } cases[] = {{0, -77700}, {1, -777}, {2, -7770}};
    Load();
    // Cut by any channel's rule, this line holds no number.
    SimSetReply(meter, "pH  x.yz\r");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(driver.EA(c.channel), c.scaled);
        EXPECT_EQ(driver.EAD(c.channel), -777.0);
        EXPECT_EQ(*driver.PEAD(c.channel), -777.0);
    }
    // Three channels in three forms; a repeated query after a bad reply would raise the count.
    EXPECT_EQ(SimQueries(meter), 9);
    EXPECT_TRUE(PortFree());
}

TEST_P(HostReading, SilentMeterEndsTheReadingAtTheTimeLimit) {
    Load();
    SimSetFault(meter, SimFault::Silent);

    // Only the call is timed. The lower bound shows that the reading waits its full second for a
    // reply, the upper one leaves 300 ms for scheduling.
    const auto start = Clock::now();
    const double* value = driver.PEAD(0);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

    EXPECT_EQ(*value, -777.0);
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 1300);
    EXPECT_EQ(NewlyReceived(), "?RD pH\r");
    EXPECT_TRUE(PortFree());
}

TEST_P(HostReading, EaRefusesChannelsByTheirLowByteWithoutTouchingThePort) {
    Load();
    // The low bytes are 3, 255 and 255, none of them a channel. The answer is a plain -777, unlike
    // the -77700 that a failed reading of channel 0 gives.
    for (const int16_t channel : {int16_t{3}, int16_t{255}, int16_t{-1}}) {
        SCOPED_TRACE(channel);
        const auto start = Clock::now();
        EXPECT_EQ(driver.EA(channel), -777);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 100);
    }
    EXPECT_EQ(NewlyReceived(), "");
    // A reading would have closed the port, so finding it still held is further proof that none
    // took place.
    EXPECT_TRUE(PortHeld()) << "the port that the start-up opened";
}

// mode is a rounding mode as fesetround takes it, and scaled is the result expected under it.
struct RoundingCase {
    int16_t channel;
    const char* reply;
    int mode;
    int32_t scaled;
};

// The channel's cut of the reply decides the reading: channel 0 takes a line
// whose point comes before position 5 whole, channel 1 takes positions 5 to 8.
TEST_P(HostReading, EaRoundsTheExtendedProductUnderTheCallersRoundingMode) {
    // Ties go to the even number under FE_TONEAREST: 12.5 gives 12 and 13.5 gives 14. The first
    // and third cases need the extended product: in plain double, 7.015 * 100 and 7.025 * 100
    // round to exactly 701.5 and 702.5, and both would become 702 instead of 701 and 703.
    const RoundingCase cases[] = {
        {0, "7.01\r", FE_TONEAREST, 701},      {0, "7.015\r", FE_TONEAREST, 701}, // the double just below 7.015
        {0, "7.025\r", FE_TONEAREST, 703},                                        // the double just above 7.025
        {0, "pH 14.00\r", FE_TONEAREST, 1400}, {1, "mV  12.5\r", FE_TONEAREST, 12}, {1, "mV  13.5\r", FE_TONEAREST, 14},
        {1, "mV  -0.5\r", FE_TONEAREST, 0},    {1, "mV  12.5\r", FE_UPWARD, 13},    {1, "mV  -0.5\r", FE_DOWNWARD, -1},
        {1, "mV  13.5\r", FE_TOWARDZERO, 13},
    };
    Load();
    for (const RoundingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channel << " " << testing::PrintToString(std::string(c.reply)));
        SimSetReply(meter, c.reply);
        // Set just before the call, so that preparing the reply still runs in the default mode.
        std::fesetround(c.mode);
        const int32_t scaled = driver.EA(c.channel);
        const int modeAfter = std::fegetround();
        // Restored before the assertions, so that neither they nor the next case run in the
        // changed mode; the mode the call left behind is saved first.
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(scaled, c.scaled);
        EXPECT_EQ(modeAfter, c.mode) << "the reading changed the caller's rounding mode";
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, HostReading, testing::Values(Acidcom2, Acidcom1), DeliverableName);

} // namespace
