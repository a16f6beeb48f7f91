// The equivalence points of titration curves from the simulator's acid-base
// model: a strong acid, a weak acid with its buffer region, diprotic acids,
// uneven steps and the meter's rounding; and the curves that are refused.
#include "acid_base_model.h"
#include "equivalence_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Curve {
    std::vector<double> volumes, ph;
};

// The model's curve at the volumes, shown to 0.01 pH as the meter shows it.
Curve Titrate(const AcidBaseModel& model, const std::vector<double>& volumes) {
    Curve curve{volumes, {}};
    for (double ml : volumes)
        curve.ph.push_back(std::round(ModelPh(model, ml) * 100) / 100);
    return curve;
}

std::vector<double> Steps(double from, double to, double step) {
    std::vector<double> volumes;
    for (int i = 0; from + i * step <= to + 1e-9; ++i)
        volumes.push_back(from + i * step);
    return volumes;
}

// Coarse far from the jump, fine around it.
std::vector<double> Uneven(double jump) {
    std::vector<double> volumes = Steps(0, jump - 2, 2);
    for (double ml : Steps(jump - 1, jump + 1, 0.1))
        volumes.push_back(ml);
    for (double ml : Steps(jump + 3, jump + 10, 3.5))
        volumes.push_back(ml);
    return volumes;
}

AcidBaseModel Acid(std::vector<double> pka) {
    AcidBaseModel model;
    model.pka = std::move(pka);
    return model;
}

struct Case {
    std::string name;
    AcidBaseModel model;
    std::vector<double> volumes;
    double within; // of the model's volumes
};

TEST(EquivalencePoints, AreWhereTheModelPutsThem) {
    const Case cases[] = {
        {"strong acid, 0.5 mL steps", Acid({}), Steps(0, 40, 0.5), 0.25},
        {"strong acid, uneven steps", Acid({}), Uneven(25), 0.05},
        {"weak acid, pKa 4.76, 0.5 mL steps", Acid({4.76}), Steps(0, 40, 0.5), 0.25},
        {"weak acid, 1 mL steps", Acid({4.76}), Steps(0, 40, 1), 0.5},
        {"diprotic acid, pKa 3 and 8", Acid({3, 8}), Steps(0, 60, 0.5), 0.25},
        {"phosphoric acid: its third proton gives no jump", Acid({2.15, 7.20, 12.35}), Steps(0, 70, 0.5), 0.25},
    };
    for (const Case& c : cases) {
        const Curve curve = Titrate(c.model, c.volumes);
        std::vector<EquivalencePoint> points;
        std::string error;
        ASSERT_TRUE(FindEquivalencePoints(curve.volumes, curve.ph, points, error)) << c.name << ": " << error;
        std::vector<double> expected = ModelEquivalenceVolumes(c.model);
        if (c.model.pka.size() == 3)
            expected.pop_back();
        ASSERT_EQ(points.size(), expected.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].volume, expected[i], c.within) << c.name << ", point " << i + 1;
            EXPECT_NEAR(points[i].ph, ModelPh(c.model, expected[i]), 0.6) << c.name << ", point " << i + 1;
            EXPECT_GT(points[i].slope, 0) << c.name;
        }
    }
}

TEST(EquivalencePoints, TheBufferRegionOfAWeakAcidIsNoPoint) {
    const AcidBaseModel acetic = Acid({4.76});
    const Curve curve = Titrate(acetic, Steps(0, 40, 0.5));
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
    // and -1 at 2 mL, and crosses zero at 1 + 2/3 mL.
    const std::vector<double> volumes{0, 1, 2, 3}, ph{3, 4, 7, 9};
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
        std::vector<EquivalencePoint> points{{1, 2, 3}};
        std::string error;
        EXPECT_FALSE(FindEquivalencePoints(refusal.volumes, refusal.ph, points, error));
        EXPECT_EQ(error, refusal.message);
        EXPECT_TRUE(points.empty());
    }
}

} // namespace
