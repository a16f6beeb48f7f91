#include "titration_result.h"

#include <cmath>

std::vector<TitrationResult> TitrationResults(const std::vector<double>& volumes, const std::vector<double>& ph,
                                              const std::vector<EquivalencePoint>& points,
                                              const TitrationSample& sample) {
    std::vector<TitrationResult> results;
    double before = 0;
    for (size_t j = 0; j < points.size(); ++j) {
        TitrationResult result;
        if (sample.sampleMl > 0 && sample.titrantMolar > 0) {
            const double share = sample.ratio * sample.titrantMolar / (static_cast<double>(j + 1) * sample.sampleMl);
            result.molar = share * points[j].volume;
            result.molarUncertainty = share * points[j].uncertainty;
        }
        result.halfMl = (before + points[j].volume) / 2;
        if (!volumes.empty() && result.halfMl >= volumes.front())
            result.halfPh = CurvePhAt(volumes, ph, result.halfMl);
        before = points[j].volume;
        results.push_back(result);
    }
    return results;
}
