// SPDX-License-Identifier: MIT
// The equivalence points of titration curves from the simulator's acid-base
// model: strong and weak acids and bases, polyprotic acids, a chemist's
// sampling and drops near the jumps, the meter's rounding and an electrode's
// noise; and the curves that are refused.
#include "acid_base_model.h"
#include "equivalence_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct Curve {
    std::vector<double> volumes, ph;
};

// The model's curve at the volumes, with noise of sigma pH drawn from random,
// shown to 0.01 pH as the meter shows it.
Curve Titrate(const AcidBaseModel& model, const std::vector<double>& volumes, double sigma = 0,
              std::mt19937* random = nullptr) {
    Curve curve{volumes, {}};
    std::normal_distribution<double> noise(0, sigma);
    for (double ml : volumes)
        curve.ph.push_back(std::round((ModelPh(model, ml) + (random ? noise(*random) : 0)) * 100) / 100);
    return curve;
}

std::vector<double> Steps(double from, double to, double step) {
    std::vector<double> volumes;
    for (int i = 0; from + i * step <= to + 1e-9; ++i)
        volumes.push_back(std::round((from + i * step) * 1000) / 1000);
    return volumes;
}

// Steps of far mL, and of near mL within around mL of each jump, to 10 mL past the last.
std::vector<double> Sampled(const std::vector<double>& jumps, double far, double near, double around) {
    const auto nearJump = [&](double ml) {
        return std::any_of(jumps.begin(), jumps.end(), [&](double jump) { return std::fabs(ml - jump) < around; });
    };
    std::vector<double> volumes;
    for (double ml = 0; ml <= jumps.back() + 10 + 1e-9; ml += nearJump(ml) || nearJump(ml + far) ? near : far)
        volumes.push_back(std::round(ml * 1000) / 1000);
    return volumes;
}

AcidBaseModel Sample(double molar, std::vector<double> pka, bool base = false) {
    AcidBaseModel model;
    model.sampleMolar = model.titrantMolar = molar;
    model.pka = std::move(pka);
    model.baseSample = base;
    return model;
}

const AcidBaseModel Hydrochloric = Sample(0.1, {}), Hydroxide = Sample(0.1, {}, true), Acetic = Sample(0.1, {4.76}),
                    DiluteAcetic = Sample(0.001, {4.76}), Acetate = Sample(0.1, {4.76}, true),
                    Phosphoric = Sample(0.1, {2.15, 7.20, 12.35}), Maleic = Sample(0.1, {1.92, 6.23}),
                    Carbonate = Sample(0.1, {6.35, 10.33}, true);

struct Sampling {
    const char* name;
    double far, near, around; // mL
};
const Sampling Coarse{"1 mL steps", 1, 1, 0}, Halves{"0.5 mL steps", 0.5, 0.5, 0},
    Chemist{"0.1 mL near each jump", 1, 0.1, 1.05}, Drops{"0.05 mL drops near each jump", 0.5, 0.05, 0.55};

struct Case {
    const char* name;
    AcidBaseModel model;
    size_t jumps; // the model's first volumes that show a jump
    Sampling sampling;
    double sigma; // pH
    double bias;  // mL: where a weak or polyprotic jump's steepest point lies off the exact volume
};

// Each case over runs from a fixed seed: every jump found once, nothing else;
// a clear point within its uncertainty of the exact volume, a weak one flagged.
TEST(EquivalencePoints, AreFoundWhereTheyAreAndOnlyThere) {
    const Case cases[] = {
        {"0.1 M HCl", Hydrochloric, 1, Halves, 0.005, 0},
        {"0.1 M HCl", Hydrochloric, 1, Chemist, 0.01, 0},
        {"0.1 M HCl", Hydrochloric, 1, Drops, 0.02, 0},
        {"0.1 M NaOH with HCl: a falling curve", Hydroxide, 1, Chemist, 0.005, 0},
        {"0.1 M NaOH with HCl: a falling curve", Hydroxide, 1, Drops, 0.02, 0},
        {"0.1 M acetic acid", Acetic, 1, Coarse, 0.005, 0},
        {"0.1 M acetic acid", Acetic, 1, Chemist, 0.005, 0},
        {"0.1 M acetic acid", Acetic, 1, Drops, 0.002, 0},
        {"0.001 M acetic acid", DiluteAcetic, 1, Halves, 0.01, 0},
        {"0.001 M acetic acid", DiluteAcetic, 1, Chemist, 0.01, 0},
        {"0.1 M sodium acetate with HCl", Acetate, 1, Coarse, 0.005, 0.4},
        {"phosphoric acid: no jump at its third proton", Phosphoric, 2, Coarse, 0.005, 0.4},
        {"phosphoric acid: no jump at its third proton", Phosphoric, 2, Chemist, 0.005, 0.4},
        {"maleic acid: a first jump of 11 % of the second's slope", Maleic, 2, Coarse, 0.005, 0.4},
        {"maleic acid: a first jump of 11 % of the second's slope", Maleic, 2, Chemist, 0.005, 0.4},
        {"sodium carbonate with HCl", Carbonate, 2, Coarse, 0.005, 0.4},
        {"sodium carbonate with HCl", Carbonate, 2, Chemist, 0.005, 0.4},
    };
    constexpr int Runs = 20;
    std::mt19937 random(27);
    for (const Case& c : cases) {
        std::vector<double> expected = ModelEquivalenceVolumes(c.model);
        expected.resize(c.jumps);
        const std::vector<double> volumes = Sampled(expected, c.sampling.far, c.sampling.near, c.sampling.around);
        const std::string name = std::string(c.name) + ", " + c.sampling.name + ", sigma " + std::to_string(c.sigma);
        for (int run = 0; run < Runs; ++run) {
            const Curve curve = Titrate(c.model, volumes, c.sigma, &random);
            std::vector<EquivalencePoint> points;
            std::string error;
            ASSERT_TRUE(FindEquivalencePoints(curve.volumes, curve.ph, points, error)) << name << ": " << error;
            EXPECT_EQ(points.size(), expected.size()) << name << ", run " << run;
            if (points.size() != expected.size())
                continue;
            for (size_t i = 0; i < points.size(); ++i) {
                const EquivalencePoint& point = points[i];
                if (point.weak.empty())
                    EXPECT_LE(std::fabs(point.volume - expected[i]), std::max(point.uncertainty, c.bias) + 1e-9)
                        << name << ", run " << run << ", point " << i + 1 << " at " << point.volume;
                else
                    EXPECT_LT(point.rise, DefaultMinJumpPh) << name << ": " << point.weak;
                EXPECT_LT(std::fabs(point.volume - expected[i]), 0.5) << name << ", run " << run;
                EXPECT_EQ(point.slope > 0, !c.model.baseSample) << name;
            }
        }
    }
}

// The examples that a share of the steepest slope got wrong.
TEST(EquivalencePoints, KeepWeakJumpsAndDropFlickers) {
    // Maleic acid, a chemist's 0.1 mL near the second jump and two more readings there.
    std::vector<double> maleic = Sampled({50}, 1, 0.1, 1.05);
    const Curve fine = Titrate(Maleic, maleic);
    std::vector<EquivalencePoint> points;
    std::string error;
    ASSERT_TRUE(FindEquivalencePoints(fine.volumes, fine.ph, points, error)) << error;
    ASSERT_EQ(points.size(), 2u) << "the first jump is kept beside a far steeper second";
    EXPECT_NEAR(points[0].volume, 25, 0.5);

    // One drop at 37.52 mL reading 0.02 pH high on the flat after a strong acid's jump.
    std::vector<double> volumes = Steps(0, 37.5, 0.5);
    volumes.push_back(37.52);
    for (double ml : Steps(38, 40, 0.5))
        volumes.push_back(ml);
    Curve flicker = Titrate(Hydrochloric, volumes);
    flicker.ph[76] += 0.02;
    ASSERT_TRUE(FindEquivalencePoints(flicker.volumes, flicker.ph, points, error)) << error;
    ASSERT_EQ(points.size(), 1u) << points.front().volume << " and " << points.back().volume << " mL";
    EXPECT_NEAR(points[0].volume, 25, 0.25);

    // A dip of a rising curve is no jump, and a refined point stays inside the step of its jump.
    volumes = Steps(0, 24, 1);
    for (double ml : {24.95, 25.05, 27.0, 28.0, 29.0, 30.0})
        volumes.push_back(ml);
    Curve dip = Titrate(Hydrochloric, volumes);
    dip.ph[10] -= 0.1;
    ASSERT_TRUE(FindEquivalencePoints(dip.volumes, dip.ph, points, error)) << error;
    ASSERT_EQ(points.size(), 1u);
    EXPECT_GE(points[0].volume, 24.95);
    EXPECT_LE(points[0].volume, 25.05);
}

TEST(EquivalencePoints, TakeTheirLeastJump) {
    const Curve curve = Titrate(Maleic, Sampled({25, 50}, 1, 0.1, 1.05));
    std::vector<EquivalencePoint> points;
    std::string error;
    ASSERT_TRUE(FindEquivalencePoints(curve.volumes, curve.ph, points, error, 1)) << error;
    ASSERT_EQ(points.size(), 2u) << "the first jump is weak, not dropped";
    EXPECT_NE(points[0].weak.find("less than 1"), std::string::npos) << points[0].weak;
    EXPECT_TRUE(points[1].weak.empty()) << points[1].weak;
    EXPECT_FALSE(FindEquivalencePoints(curve.volumes, curve.ph, points, error, 0));
    EXPECT_EQ(error, "a least jump of 0 pH: it takes a number above 0");
}

TEST(EquivalencePoints, TheBufferRegionOfAWeakAcidIsNoPoint) {
    const Curve curve = Titrate(Acetic, Steps(0, 40, 0.5));
    // Half way to the equivalence point the pH is the pKa, and the curve at its flattest.
    EXPECT_NEAR(curve.ph[25], 4.76, 0.01);
    const std::vector<CurveSlope> slopes = FirstDerivative(curve.volumes, curve.ph);
    EXPECT_LT(std::fabs(slopes[24].slope), 0.1);
    std::vector<EquivalencePoint> points;
    std::string error;
    ASSERT_TRUE(FindEquivalencePoints(curve.volumes, curve.ph, points, error)) << error;
    ASSERT_EQ(points.size(), 1u);
    EXPECT_GT(points[0].ph, 7.5) << "a weak acid's salt is basic at its equivalence point";
}

TEST(EquivalencePoints, RefineTheSteepestStepByTheSecondDerivative) {
    // Slopes 1, 3, 2 at 0.5, 1.5, 2.5 mL: the second derivative is +2 at 1 mL
    // and -1 at 2 mL, and crosses zero at 1 + 2/3 mL; then the curve flattens.
    const std::vector<double> volumes{0, 1, 2, 3, 4}, ph{3, 4, 7, 9, 9.5};
    std::vector<EquivalencePoint> points;
    std::string error;
    ASSERT_TRUE(FindEquivalencePoints(volumes, ph, points, error)) << error;
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].volume, 1 + 2.0 / 3, 1e-12);
    EXPECT_NEAR(points[0].ph, 6, 1e-12);
    EXPECT_EQ(points[0].slope, 3);
}

TEST(EquivalencePoints, RefuseWhatIsNoCurve) {
    struct Refusal {
        std::vector<double> volumes, ph;
        std::string message;
    };
    const Refusal refusals[] = {
        {{0, 1, 1, 2},
         {3, 4, 5, 6},
         "the volume of reading 3, 1 mL, is the same as the 1 mL before it: each reading must add titrant"},
        {{0, 1.5, 1.2, 2},
         {3, 4, 5, 6},
         "the volume of reading 3, 1.2 mL, is less than the 1.5 mL before it: each reading must add titrant"},
        {{0, 1}, {3, 4}, "2 readings: a curve needs at least 3"},
        {{0, 1, 2}, {3, 4}, "3 volumes and 2 pH values: one of each per reading"},
        {{0, 1, 2}, {3, NAN, 5}, "reading 2 has no number for its pH"},
    };
    for (const Refusal& refusal : refusals) {
        std::vector<EquivalencePoint> points{{1, 2, 3, 4, 0.5, ""}};
        std::string error;
        EXPECT_FALSE(FindEquivalencePoints(refusal.volumes, refusal.ph, points, error));
        EXPECT_EQ(error, refusal.message);
        EXPECT_TRUE(points.empty());
    }
}

} // namespace
