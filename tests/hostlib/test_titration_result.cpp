// SPDX-License-Identifier: MIT
// What a titration gives beside its end points, on the model's curves: the
// sample's concentration within the step's uncertainty, and the pKa of a weak
// acid at half-equivalence.
#include "acid_base_model.h"
#include "titration_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(TitrationResults, GiveTheSamplesConcentrationAndItsPka) {
    struct Case {
        const char* name;
        std::vector<double> pka;
        double sampleMolar;
        std::vector<double> halfPh; // NaN: a strong acid's pH halfway is no pKa, and not asked
    } cases[] = {
        {"0.05 M acetic acid", {4.76}, 0.05, {4.76}},
        {"0.1 M maleic acid", {1.92, 6.23}, 0.1, {NAN, 6.23}},
        {"0.1 M hydrochloric acid", {}, 0.1, {NAN}},
    };
    for (const Case& c : cases) {
        AcidBaseModel model;
        model.pka = c.pka;
        model.sampleMolar = c.sampleMolar;
        std::vector<double> volumes, ph;
        for (int i = 0; i * 0.2 <= 70; ++i) {
            volumes.push_back(i * 0.2);
            ph.push_back(std::round(ModelPh(model, i * 0.2) * 100) / 100);
        }
        std::vector<EquivalencePoint> points;
        std::string error;
        ASSERT_TRUE(FindEquivalencePoints(volumes, ph, points, error)) << error;
        ASSERT_EQ(points.size(), c.halfPh.size()) << c.name;
        const std::vector<TitrationResult> results =
            TitrationResults(volumes, ph, points, {model.sampleMl, model.titrantMolar, 1});
        ASSERT_EQ(results.size(), points.size());
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_NEAR(results[i].molar, c.sampleMolar, std::max(results[i].molarUncertainty, 0.002)) << c.name;
            EXPECT_NEAR(results[i].molarUncertainty, results[i].molar * points[i].uncertainty / points[i].volume,
                        1e-12);
            if (!std::isnan(c.halfPh[i])) {
                EXPECT_NEAR(results[i].halfPh, c.halfPh[i], 0.05) << c.name << ", point " << i + 1;
            }
        }
    }
    // Without the sample's volume, no concentration; the pH halfway still.
    const std::vector<double> volumes{0, 1, 2, 3, 4}, ph{3, 4, 7, 9, 9.5};
    const std::vector<TitrationResult> alone =
        TitrationResults(volumes, ph, {{2, 7, 3, 3, 0.5, ""}}, TitrationSample{});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(std::isnan(alone[0].molar));
    EXPECT_EQ(alone[0].halfMl, 1);
    EXPECT_EQ(alone[0].halfPh, 4);
}

} // namespace
