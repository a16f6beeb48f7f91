// When readings have settled, on sequences a pH electrode gives: noise,
// steps, a slow drift that never settles, and readings without value.
#include "settling_rule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Readings every tenth of a second from 0 to seconds, of the value at each time.
std::vector<TimedValue> Readings(double seconds, const std::function<double(double)>& value) {
    // Times are computed as i * 0.1 rather than summed, so rounding errors do not add up, and the
    // 1e-9 keeps the reading at the end itself: Readings(6, ...) gives 61 readings, from 0 to 6 s.
    std::vector<TimedValue> readings;
    for (int i = 0; i * 0.1 <= seconds + 1e-9; ++i)
        readings.push_back({i * 0.1, value(i * 0.1)});
    return readings;
}

// Alternates between two values shown by the meter, a display step apart.
double Flicker(double t) { return static_cast<int>(t * 10 + 0.5) % 2 == 0 ? 4.00 : 4.01; }

struct Case {
    std::string name;
    std::vector<TimedValue> readings;
    bool settled;
    double drift; // of the last window
};

// One display step of spread, 0.01 pH, still counts as settled within the 5 s window; two steps do
// not.
const SettleCriterion Ph{0.01, 5};

// The drift is the spread of the values inside the last 5 s. At 8 s the window reaches back to 3 s
// and still holds 7.00 from before the step, hence 2.99; at 9.1 s it starts at 4.1 s and holds
// only 4.01. The slow drift moves 0.004 * 5 = 0.02 in a window.
TEST(SettlingRule, JudgesTheLastWindow) {
    const Case cases[] = {
        {"steady", Readings(6, [](double) { return 7.02; }), true, 0},
        {"noise within delta", Readings(6, Flicker), true, 0.01},
        {"noise beyond delta", Readings(6, [](double t) { return Flicker(t) * 2 - 4; }), false, 0.02},
        {"window not yet covered", Readings(4.9, [](double) { return 7.02; }), false, 0},
        {"a step inside the window", Readings(8, [](double t) { return t < 4 ? 7.00 : 4.01; }), false, 2.99},
        {"a window after the step", Readings(9.1, [](double t) { return t < 4 ? 7.00 : 4.01; }), true, 0},
        {"a slow drift", Readings(60, [](double t) { return 7 - 0.004 * t; }), false, 0.02},
        {"a reading without value inside the window",
         Readings(8, [](double t) { return t > 5.95 && t < 6.05 ? NAN : 4.01; }), false, 0},
        {"a window after the reading without value",
         Readings(11.1, [](double t) { return t > 5.95 && t < 6.05 ? NAN : 4.01; }), true, 0},
        {"no value last", Readings(6, [](double t) { return t > 5.95 ? NAN : 4.01; }), false, NAN},
    };
    for (const Case& c : cases) {
        const SettleVerdict verdict = JudgeSettling(c.readings, Ph);
        EXPECT_EQ(verdict.settled, c.settled) << c.name;
        // NaN is near nothing, not even NaN, so a case that expects no drift needs its own check.
        if (std::isnan(c.drift))
            EXPECT_TRUE(std::isnan(verdict.drift)) << c.name << ": " << verdict.drift;
        else
            EXPECT_NEAR(verdict.drift, c.drift, 1e-6) << c.name;
    }
}

// Neighbouring readings differ by only 0.0003 pH, but a full window spans 0.003 * 5 = 0.015, more
// than the 0.01 allowed. Dropping old readings in each round also shows that the shortened list
// never passes for a settled one.
TEST(SettlingRule, ASlowDriftNeverSettles) {
    std::vector<TimedValue> readings;
    for (int i = 0; i <= 1200; ++i) {
        readings.push_back({i * 0.1, 7 - 0.003 * i * 0.1});
        ASSERT_FALSE(JudgeSettling(readings, Ph).settled) << "at " << i * 0.1 << " s";
        DropOldReadings(readings, Ph.windowSeconds);
    }
}

TEST(SettlingRule, KeepsWhatTheNextVerdictNeeds) {
    std::vector<TimedValue> readings = Readings(20, [](double t) { return t < 14 ? 7.0 : 4.01; });
    const SettleVerdict whole = JudgeSettling(readings, Ph);
    DropOldReadings(readings, Ph.windowSeconds);
    EXPECT_NEAR(readings.front().seconds, 15, 0.11) << "the last reading at the window's start stays";
    const SettleVerdict kept = JudgeSettling(readings, Ph);
    EXPECT_EQ(kept.settled, whole.settled);
    EXPECT_EQ(kept.drift, whole.drift);
}

} // namespace
