#include "equivalence_points.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace {

constexpr size_t FewestReadings = 3;

std::string CurveProblem(const std::vector<double>& volumes, const std::vector<double>& ph) {
    if (volumes.size() != ph.size())
        return fmt::format("{} volumes and {} pH values: one of each per reading", volumes.size(), ph.size());
    if (volumes.size() < FewestReadings)
        return fmt::format("{} readings: a curve needs at least {}", volumes.size(), FewestReadings);
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (!std::isfinite(volumes[i]) || !std::isfinite(ph[i]))
            return fmt::format("reading {} has no number for its {}", i + 1,
                               std::isfinite(volumes[i]) ? "pH" : "volume");
        const std::string problem = i > 0 ? NextVolumeProblem(volumes[i - 1], volumes[i], i + 1) : "";
        if (!problem.empty())
            return problem;
    }
    return {};
}

// The slope's peaks that count as jumps: indexes into slopes, by volume.
std::vector<size_t> Jumps(const std::vector<double>& steepness) {
    const double steepest = *std::max_element(steepness.begin(), steepness.end());
    std::vector<size_t> jumps;
    if (steepest <= 0)
        return jumps;
    // A peak needs a slope on each side: the first step of a weak acid is steep, but no jump.
    for (size_t k = 1; k + 1 < steepness.size(); ++k) {
        if (steepness[k] <= steepness[k - 1] || steepness[k] < steepness[k + 1] || steepness[k] < JumpShare * steepest)
            continue;
        if (!jumps.empty()) {
            const size_t before = jumps.back();
            const double valley = *std::min_element(steepness.begin() + static_cast<long>(before),
                                                    steepness.begin() + static_cast<long>(k) + 1);
            if (valley >= ValleyShare * std::min(steepness[before], steepness[k])) {
                if (steepness[k] > steepness[before])
                    jumps.back() = k;
                continue;
            }
        }
        jumps.push_back(k);
    }
    return jumps;
}

// Where the second derivative crosses zero around the slope's peak k: it is
// positive between slopes k-1 and k, and not positive between k and k+1.
double RefinedVolume(const std::vector<CurveSlope>& slopes, const std::vector<double>& steepness, size_t k) {
    const double x1 = (slopes[k - 1].volume + slopes[k].volume) / 2;
    const double x2 = (slopes[k].volume + slopes[k + 1].volume) / 2;
    const double s1 = (steepness[k] - steepness[k - 1]) / (slopes[k].volume - slopes[k - 1].volume);
    const double s2 = (steepness[k + 1] - steepness[k]) / (slopes[k + 1].volume - slopes[k].volume);
    return x1 + (x2 - x1) * s1 / (s1 - s2);
}

// The measured curve's pH at a volume within it, between the readings around it.
double PhAt(const std::vector<double>& volumes, const std::vector<double>& ph, double volume) {
    const size_t after =
        static_cast<size_t>(std::upper_bound(volumes.begin(), volumes.end(), volume) - volumes.begin());
    if (after == 0)
        return ph.front();
    if (after == volumes.size())
        return ph.back();
    const double share = (volume - volumes[after - 1]) / (volumes[after] - volumes[after - 1]);
    return ph[after - 1] + share * (ph[after] - ph[after - 1]);
}

} // namespace

std::vector<CurveSlope> FirstDerivative(const std::vector<double>& volumes, const std::vector<double>& ph) {
    std::vector<CurveSlope> slopes;
    for (size_t i = 1; i < std::min(volumes.size(), ph.size()); ++i)
        slopes.push_back({(volumes[i - 1] + volumes[i]) / 2, (ph[i] - ph[i - 1]) / (volumes[i] - volumes[i - 1])});
    return slopes;
}

std::string NextVolumeProblem(double before, double volume, size_t number) {
    if (volume > before)
        return {};
    return fmt::format("the volume of reading {}, {} mL, is {} the {} mL before it: each reading must add titrant",
                       number, volume, volume == before ? "the same as" : "less than", before);
}

bool FindEquivalencePoints(const std::vector<double>& volumes, const std::vector<double>& ph,
                           std::vector<EquivalencePoint>& points, std::string& error) {
    points.clear();
    error = CurveProblem(volumes, ph);
    if (!error.empty())
        return false;
    const std::vector<CurveSlope> slopes = FirstDerivative(volumes, ph);
    // A base titrated with an acid falls: its steepest step is the most negative.
    std::vector<double> steepness;
    for (const CurveSlope& slope : slopes)
        steepness.push_back(std::fabs(slope.slope));
    for (size_t k : Jumps(steepness)) {
        const double volume = RefinedVolume(slopes, steepness, k);
        points.push_back({volume, PhAt(volumes, ph, volume), slopes[k].slope});
    }
    return true;
}
