// SPDX-License-Identifier: MIT
#include "titration_result.h"

#include <cmath>

#include <fmt/core.h>

// Turns the end points of a titration curve into concentrations and half-way pH values, and words
// each for the user. TitrationResults walks the points in order, carrying the previous volume
// along, so they must come by increasing volume. What cannot be worked out stays NaN, and
// ResultText leaves out the line of a NaN.
std::vector<TitrationResult> TitrationResults(const std::vector<double>& volumes, const std::vector<double>& ph,
                                              const std::vector<EquivalencePoint>& points,
                                              const TitrationSample& sample) {
    std::vector<TitrationResult> results;
    double before = 0;
    for (size_t j = 0; j < points.size(); ++j) {
        TitrationResult result;
        if (sample.sampleMl > 0 && sample.titrantMolar > 0) {
            // With 0.1 mol/L titrant, 20 mL of sample and ratio 1, the second point has share 0.1
            // / (2 x 20) = 0.0025, so 25 mL gives 0.0625 mol/L.
            const double share = sample.ratio * sample.titrantMolar / (static_cast<double>(j + 1) * sample.sampleMl);
            result.molar = share * points[j].volume;
            result.molarUncertainty = share * points[j].uncertainty;
        }
        result.halfMl = (before + points[j].volume) / 2;
        // A half-way volume before the first reading lies off the curve, so its pH stays NaN.
        if (!volumes.empty() && result.halfMl >= volumes.front())
            result.halfPh = CurvePhAt(volumes, ph, result.halfMl);
        before = points[j].volume;
        results.push_back(result);
    }
    return results;
}

std::string ResultText(const EquivalencePoint& point, const TitrationResult& result, int decimals) {
    std::string text = fmt::format("equivalence point: {:.2f} mL at pH {:.{}f} (dpH/dV {:.2f} per mL)", point.volume,
                                   point.ph, decimals, point.slope);
    if (!point.weak.empty())
        text += "; weak: " + point.weak;
    if (!std::isnan(result.molar))
        text += fmt::format("\n  sample: {:.4f} \xC2\xB1 {:.4f} mol/L (the point within {:.2f} mL)", result.molar,
                            result.molarUncertainty, point.uncertainty);
    if (!std::isnan(result.halfPh))
        text += fmt::format("\n  pH at half-equivalence ({:.2f} mL): {:.{}f}, the pKa of a weak acid or base",
                            result.halfMl, result.halfPh, decimals);
    return text;
}
