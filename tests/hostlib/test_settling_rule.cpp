// SPDX-License-Identifier: MIT
// When readings have settled, on sequences a pH electrode gives: noise,
// steps, a slow drift that never settles, readings without value, a meter
// that shows whole degrees, and a first-order electrode with white noise.
#include "settling_rule.h"
#include "settling_value.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Readings every tenth of a second from 0 to seconds, of the value at each time.
std::vector<TimedValue> Readings(double seconds, const std::function<double(double)>& value) {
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
};

// 0.02 pH/min over 5 s.
const SettleCriterion Ph{0.02, 5};

TEST(SettlingRule, JudgesTheDriftOfTheLastWindow) {
    const Case cases[] = {
        {"steady", Readings(6, [](double) { return 7.02; }), true},
        {"a flicker of one display step", Readings(6, Flicker), true},
        {"window not yet covered", Readings(4.9, [](double) { return 7.02; }), false},
        {"a step inside the window", Readings(8, [](double t) { return t < 4 ? 7.00 : 4.01; }), false},
        {"a window after the step", Readings(9.1, [](double t) { return t < 4 ? 7.00 : 4.01; }), true},
        // 0.12 pH/min spans 0.01 pH in 5 s: a span rule would take it.
        {"a slow drift", Readings(60, [](double t) { return std::round((7 - 0.002 * t) * 100) / 100; }), false},
        {"a reading without value inside the window",
         Readings(8, [](double t) { return t > 5.95 && t < 6.05 ? NAN : 4.01; }), false},
        {"a window after the reading without value",
         Readings(11.1, [](double t) { return t > 5.95 && t < 6.05 ? NAN : 4.01; }), true},
        {"no value last", Readings(6, [](double t) { return t > 5.95 ? NAN : 4.01; }), false},
        {"whole degrees that flicker", Readings(6, [](double t) { return static_cast<int>(t * 7) % 3 ? 24 : 25; }),
         true},
    };
    for (const Case& c : cases) {
        const SettleVerdict verdict = JudgeSettling(c.readings, Ph);
        EXPECT_EQ(verdict.settled, c.settled) << c.name << ": drift " << verdict.drift;
        EXPECT_EQ(std::isnan(verdict.drift), std::isnan(c.readings.back().value)) << c.name;
    }
}

TEST(SettlingRule, ASlowDriftNeverSettles) {
    std::vector<TimedValue> readings;
    for (int i = 0; i <= 1200; ++i) {
        readings.push_back({i * 0.1, 7 - 0.001 * i * 0.1});
        ASSERT_FALSE(JudgeSettling(readings, Ph).settled) << "at " << i * 0.1 << " s";
        DropOldReadings(readings, Ph);
    }
}

TEST(SettlingRule, KeepsWhatTheNextVerdictNeeds) {
    std::vector<TimedValue> readings = Readings(20, [](double t) { return t < 14 ? 7.0 : 4.01; });
    const SettleVerdict whole = JudgeSettling(readings, Ph);
    DropOldReadings(readings, Ph);
    EXPECT_NEAR(readings.front().seconds, 15, 0.11) << "the last reading at the window's start stays";
    const SettleVerdict kept = JudgeSettling(readings, Ph);
    EXPECT_EQ(kept.settled, whole.settled);
    EXPECT_EQ(kept.drift, whole.drift);
}

TEST(SettlingRule, RefusesWhatCannotBeWaitedFor) {
    EXPECT_EQ(CriterionProblem(DefaultSettling[0], 120), nullptr);
    const struct {
        SettleCriterion criterion;
        double timeout;
    } refused[] = {{{0.02, 30}, 20},       {{0.02, NAN}, 120}, {{0.02, INFINITY}, 120}, {{0.02, 30}, NAN},
                   {{0.02, 30}, INFINITY}, {{-1, 30}, 120},    {{NAN, 30}, 120}};
    for (const auto& each : refused)
        EXPECT_NE(CriterionProblem(each.criterion, each.timeout), nullptr)
            << each.criterion.windowSeconds << " s within " << each.timeout;
}

// A glass electrode moved from pH 7 into a sample approaches its pH as a
// first-order lag, under white noise, shown to 0.01 pH: the default rule
// settles within 0.01 pH of the sample's pH, and within a bounded time.
TEST(SettlingRule, SettlesAFirstOrderElectrodeNearItsFinalValue) {
    std::mt19937 random(27);
    for (const double tau : {1.0, 3.0, 10.0, 30.0}) {
        for (const double sigma : {0.002, 0.005, 0.01}) {
            for (const double target : {4.01, 9.18}) {
                SettlingValue electrode(7);
                electrode.Aim(target, 0, tau);
                std::normal_distribution<double> noise(0, sigma);
                std::vector<TimedValue> readings;
                SettleVerdict verdict;
                double t = 0;
                for (; t < 10 * tau + 60 && !verdict.settled; t += 0.1) {
                    readings.push_back({t, std::round((electrode.At(t) + noise(random)) * 100) / 100});
                    verdict = JudgeSettling(readings, DefaultSettling[0]);
                    DropOldReadings(readings, DefaultSettling[0]);
                }
                const std::string name = "tau " + std::to_string(tau) + " s, sigma " + std::to_string(sigma);
                ASSERT_TRUE(verdict.settled) << name << ": drift " << verdict.drift;
                EXPECT_LE(std::fabs(verdict.value - target), 0.01 + 1e-9) << name << " at " << t << " s";
            }
        }
    }
}

} // namespace
