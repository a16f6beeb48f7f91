// SPDX-License-Identifier: MIT
// The simulator's chemistry: its acid-base model at the points a textbook
// gives, and its electrode's exponential approach.
#include "acid_base_model.h"
#include "settling_value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AcidBaseModel, GivesTheTextbookPh) {
    AcidBaseModel strong;
    strong.pka.clear();
    AcidBaseModel acetic;                        // 25 mL of 0.1 M acetic acid, 0.1 M sodium hydroxide
    AcidBaseModel hydroxide = strong, carbonate; // bases titrated with 0.1 M hydrochloric acid
    hydroxide.baseSample = carbonate.baseSample = true;
    carbonate.pka = {6.35, 10.33};
    const struct {
        const char* name;
        const AcidBaseModel& model;
        double ml, ph, within;
    } cases[] = {
        {"0.1 M strong acid", strong, 0, 1.00, 0.001},
        {"strong acid at the equivalence point", strong, 25, 7.00, 0.001},
        {"strong acid, 1 mL of base in excess", strong, 26, 14 + std::log10(0.1 / 51), 0.001},
        {"0.1 M acetic acid", acetic, 0, 2.88, 0.01},
        {"acetic acid half neutralised: the pKa", acetic, 12.5, 4.76, 0.01},
        {"sodium acetate at the equivalence point", acetic, 25, 8.72, 0.01},
        {"0.1 M sodium hydroxide", hydroxide, 0, 13.00, 0.001},
        {"sodium hydroxide neutralised by hydrochloric acid", hydroxide, 25, 7.00, 0.001},
        {"sodium carbonate turned bicarbonate: the mean of its pKa", carbonate, 25, 8.34, 0.02},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ModelPh(c.model, c.ml), c.ph, c.within) << c.name;
    EXPECT_EQ(ModelEquivalenceVolumes(acetic), std::vector<double>{25});
    EXPECT_EQ(ModelEquivalenceVolumes(carbonate), (std::vector<double>{25, 50}));
    EXPECT_NEAR(ElectrodeMv(4), 177.48, 1e-9);
}

TEST(SettlingValue, ApproachesItsTargetWithItsTimeConstant) {
    SettlingValue ph(7);
    ph.Aim(4, 10, 2);
    EXPECT_EQ(ph.At(10), 7);
    EXPECT_NEAR(ph.At(12), 4 + 3 * std::exp(-1), 1e-12);
    // A new target while on the way: from where it is then.
    ph.Aim(9, 12, 2);
    EXPECT_NEAR(ph.At(12), 4 + 3 * std::exp(-1), 1e-12);
    EXPECT_NEAR(ph.At(40), 9, 1e-4);
    SettlingValue at(7);
    at.Aim(4, 1, 0);
    EXPECT_EQ(at.At(1), 4);
}

} // namespace
