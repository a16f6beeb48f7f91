// SPDX-License-Identifier: MIT
#include "equivalence_points.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace {

constexpr size_t FewestReadings = 3;
constexpr size_t FewestForNoise = 10;
// A jump must change the pH by this much (or the least jump, when less), by
// this many times the noise of the readings, and by this many of the meter's
// display steps; less is a flicker or a bend of the curve, no jump.
constexpr double FloorPh = 0.2;
constexpr double NoiseRises = 8;
constexpr double DisplaySteps = 4;
// The slope must fall from a jump's peak by this many times its noise.
constexpr double SlopeNoises = 3;
// Jumps are looked for between readings this far apart at least, where the
// noise of a reading is small beside the rise of a jump...
constexpr double DetectMl = 0.2;
// ...and located between readings far enough apart that the noise of the
// slope there is at most this share of the jump's steepest slope.
constexpr double LocateShare = 0.1;
// Two volumes within this of a group's width are apart.
constexpr double VolumeRounding = 1e-9;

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

// The curve in its own direction (pH times +1 or -1, so that it rises), with
// readings closer than apartMl to the first of their group averaged.
struct Curve {
    std::vector<double> volumes, values;
};

Curve Grouped(const std::vector<double>& volumes, const std::vector<double>& ph, double direction, double apartMl) {
    Curve curve;
    double first = 0, volumeSum = 0, valueSum = 0;
    int count = 0;
    for (size_t i = 0; i <= volumes.size(); ++i) {
        const bool apart = i == volumes.size() || volumes[i] - first >= apartMl - VolumeRounding;
        if (count > 0 && apart) {
            curve.volumes.push_back(volumeSum / count);
            curve.values.push_back(valueSum / count);
            count = 0;
            volumeSum = valueSum = 0;
        }
        if (i == volumes.size())
            break;
        if (count == 0)
            first = volumes[i];
        volumeSum += volumes[i];
        valueSum += direction * ph[i];
        ++count;
    }
    return curve;
}

// The coarsest of 1, 0.1, 0.01 and 0.001 pH of which every reading is a multiple.
double DisplayStep(const std::vector<double>& ph) {
    for (const double step : {1.0, 0.1, 0.01}) {
        if (std::all_of(ph.begin(), ph.end(),
                        [step](double value) { return std::fabs(value / step - std::round(value / step)) < 1e-6; }))
            return step;
    }
    return 0.001;
}

// The noise of the readings: a robust spread of how far each lies from the
// line through its neighbours, which a smooth curve keeps small.
double Noise(const Curve& curve) {
    std::vector<double> off;
    for (size_t i = 1; i + 1 < curve.values.size(); ++i) {
        const double share = (curve.volumes[i] - curve.volumes[i - 1]) / (curve.volumes[i + 1] - curve.volumes[i - 1]);
        const double line = curve.values[i - 1] + share * (curve.values[i + 1] - curve.values[i - 1]);
        off.push_back(std::fabs(curve.values[i] - line));
    }
    // A few readings tell nothing of their noise: their spread is the jump's.
    if (off.size() < FewestForNoise)
        return 0;
    std::nth_element(off.begin(), off.begin() + static_cast<long>(off.size() / 2), off.end());
    // The median of |x| is 0.6745 sigma; a point off the line of two noisy neighbours varies by 1.5 sigma squared.
    return off[off.size() / 2] / (0.6745 * std::sqrt(1.5));
}

// The lowest slope on the side of the peak k given by step (-1 or +1),
// before a steeper slope or the curve's end; NaN when it never falls below
// ValleyShare of the peak's there, or by less than SlopeNoises times the
// noise of the slope (noise). Of two peaks of equal slope with no fall
// between them, the first is the jump.
double Valley(const std::vector<double>& slopes, size_t k, int step, double noise) {
    double lowest = slopes[k];
    for (long j = static_cast<long>(k) + step; j >= 0 && j < static_cast<long>(slopes.size()); j += step) {
        const double slope = slopes[static_cast<size_t>(j)];
        if (slope > slopes[k] || (step < 0 && slope == slopes[k]))
            break;
        lowest = std::min(lowest, slope);
    }
    return lowest < std::min(ValleyShare * slopes[k], slopes[k] - SlopeNoises * noise) ? lowest : NAN;
}

// How far the curve rises across the steep part of the jump of peak k (the
// steps whose slope is at least ValleyShare of the peak's), beyond what the
// slope around it would give there: the higher of its feet (the first
// flatter steps on each side) and of valley, the lowest slope between it and
// the next steeper jump. low and high: the first and last of those steps.
double RiseAbove(const std::vector<CurveSlope>& slopes, const std::vector<double>& volumes, size_t k, double valley,
                 size_t& low, size_t& high) {
    const double least = ValleyShare * slopes[k].slope;
    low = high = k;
    while (low > 0 && slopes[low - 1].slope >= least)
        --low;
    while (high + 1 < slopes.size() && slopes[high + 1].slope >= least)
        ++high;
    const double base = std::max(
        {0.0, valley, low > 0 ? slopes[low - 1].slope : 0.0, high + 1 < slopes.size() ? slopes[high + 1].slope : 0.0});
    double rise = 0;
    for (size_t j = low; j <= high; ++j)
        rise += (slopes[j].slope - base) * (volumes[j + 1] - volumes[j]);
    return rise;
}

// Where the second derivative crosses zero around the slope's peak k: it is
// positive between slopes k-1 and k, and not positive between k and k+1.
double RefinedVolume(const std::vector<CurveSlope>& slopes, size_t k) {
    const double x1 = (slopes[k - 1].volume + slopes[k].volume) / 2;
    const double x2 = (slopes[k].volume + slopes[k + 1].volume) / 2;
    const double s1 = (slopes[k].slope - slopes[k - 1].slope) / (slopes[k].volume - slopes[k - 1].volume);
    const double s2 = (slopes[k + 1].slope - slopes[k].slope) / (slopes[k + 1].volume - slopes[k].volume);
    return x1 + (x2 - x1) * s1 / (s1 - s2);
}

// The point of the jump between the volumes from and to on the curve: the
// steepest step there, refined where it has a step on each side, and kept
// inside that step. Its volume and slope (in the curve's direction) only.
EquivalencePoint Located(const Curve& curve, double from, double to) {
    const std::vector<CurveSlope> slopes = FirstDerivative(curve.volumes, curve.values);
    size_t k = 0;
    bool found = false;
    for (size_t j = 0; j < slopes.size(); ++j) {
        const bool within = slopes[j].volume >= from && slopes[j].volume <= to;
        if (within && (!found || slopes[j].slope > slopes[k].slope)) {
            k = j;
            found = true;
        }
    }
    double volume = slopes[k].volume;
    if (k > 0 && k + 1 < slopes.size() && slopes[k - 1].slope < slopes[k].slope &&
        slopes[k + 1].slope <= slopes[k].slope)
        volume = std::clamp(RefinedVolume(slopes, k), curve.volumes[k], curve.volumes[k + 1]);
    return {volume, 0, slopes[k].slope, 0, 0, ""};
}

// Half the step of titrant, between two readings, in which the volume lies.
double StepUncertainty(const std::vector<double>& volumes, double volume) {
    const size_t after =
        static_cast<size_t>(std::upper_bound(volumes.begin(), volumes.end(), volume) - volumes.begin());
    const size_t i = std::clamp<size_t>(after, 1, volumes.size() - 1);
    return (volumes[i] - volumes[i - 1]) / 2;
}

} // namespace

double CurvePhAt(const std::vector<double>& volumes, const std::vector<double>& ph, double volume) {
    const size_t after =
        static_cast<size_t>(std::upper_bound(volumes.begin(), volumes.end(), volume) - volumes.begin());
    if (after == 0)
        return ph.front();
    if (after == volumes.size())
        return ph.back();
    const double share = (volume - volumes[after - 1]) / (volumes[after] - volumes[after - 1]);
    return ph[after - 1] + share * (ph[after] - ph[after - 1]);
}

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
                           std::vector<EquivalencePoint>& points, std::string& error, double minJumpPh) {
    points.clear();
    error = CurveProblem(volumes, ph);
    if (error.empty() && !(minJumpPh > 0 && std::isfinite(minJumpPh)))
        error = fmt::format("a least jump of {} pH: it takes a number above 0", minJumpPh);
    if (!error.empty())
        return false;
    // A base titrated with an acid falls: its jumps are falls.
    const double direction = ph.back() < ph.front() ? -1 : 1;
    const Curve curve = Grouped(volumes, ph, direction, DetectMl);
    const std::vector<CurveSlope> slopes = FirstDerivative(curve.volumes, curve.values);
    std::vector<double> steepness;
    for (const CurveSlope& slope : slopes)
        steepness.push_back(slope.slope);
    const double noise = Noise(Grouped(volumes, ph, direction, MinSlopeMl));
    const double coarseNoise = Noise(curve);
    const double floor =
        std::max({std::min(FloorPh, minJumpPh), NoiseRises * coarseNoise, DisplaySteps * DisplayStep(ph)});
    for (size_t k = 0; k < steepness.size(); ++k) {
        // The slope between two readings of that noise, a step apart.
        const double slopeNoise = std::sqrt(2.0) * coarseNoise / (curve.volumes[k + 1] - curve.volumes[k]);
        const double left = steepness[k] > 0 ? Valley(steepness, k, -1, slopeNoise) : NAN;
        const double right = std::isnan(left) ? NAN : Valley(steepness, k, +1, slopeNoise);
        if (std::isnan(right))
            continue;
        size_t low = k, high = k;
        const double rise = RiseAbove(slopes, curve.volumes, k, std::max(left, right), low, high);
        if (rise < floor)
            continue;
        const double apartMl = std::max(MinSlopeMl, std::sqrt(2.0) * noise / (LocateShare * steepness[k]));
        EquivalencePoint point =
            Located(Grouped(volumes, ph, direction, apartMl), curve.volumes[low], curve.volumes[high + 1]);
        point.ph = CurvePhAt(volumes, ph, point.volume);
        point.slope *= direction;
        point.rise = rise;
        point.uncertainty = std::max(StepUncertainty(volumes, point.volume), apartMl / 2);
        if (rise < minJumpPh)
            point.weak = fmt::format("its jump changes the pH by {:.2f}, less than {}", rise, minJumpPh);
        points.push_back(point);
    }
    return true;
}
