// SPDX-License-Identifier: MIT
#include "settling_rule.h"

#include <algorithm>

// Judges from timed readings whether a channel holds steady, by the least-squares slope over the
// last window. JudgeSettling finds the unbroken run of values and the window inside it, fits the
// line, and holds its drift against AllowedRate at the display step inferred from the same
// readings. DropOldReadings trims that vector between verdicts without losing the proof that the
// window is covered. No state is kept between calls: the caller owns the readings.
const SettleCriterion DefaultSettling[3] = {{0.02, 30}, {1, 30}, {0.5, 30}};

namespace {

// Times and values computed in binary: a span of whole tenths of a second
// must not count as less than itself.
constexpr double Rounding = 1e-9;

// Tries the coarsest step first: 7.01 and 7.02 fail 1 and 0.1 and give 0.01. The tolerance is
// needed because value / step is rarely whole in binary.
double DisplayStep(const std::vector<TimedValue>& readings, size_t from) {
    for (const double step : {1.0, 0.1, 0.01}) {
        if (std::all_of(readings.begin() + static_cast<long>(from), readings.end(), [step](const TimedValue& each) {
                return std::fabs(each.value / step - std::round(each.value / step)) < 1e-6;
            }))
            return step;
    }
    return 0.001;
}

} // namespace

double AllowedRate(const SettleCriterion& criterion, double displayStep) {
    // One step across the window, as a rate: 1 °C over 30 s allows 2 per minute, above a criterion
    // of 0.5. A window of 0 would divide by zero.
    return criterion.windowSeconds > 0 ? std::max(criterion.ratePerMin, displayStep * 60 / criterion.windowSeconds)
                                       : criterion.ratePerMin;
}

SettleVerdict JudgeSettling(const std::vector<TimedValue>& readings, const SettleCriterion& criterion) {
    SettleVerdict verdict;
    if (readings.empty() || std::isnan(readings.back().value))
        return verdict;
    const double last = readings.back().seconds;
    // The run of readings with values up to the last, and the window's part of it.
    size_t run = readings.size() - 1;
    while (run > 0 && !std::isnan(readings[run - 1].value))
        --run;
    size_t window = readings.size() - 1;
    // Stopping at run keeps every NaN out of the sums below.
    while (window > run && readings[window - 1].seconds >= last - criterion.windowSeconds - Rounding)
        --window;
    verdict.value = readings.back().value;
    const double count = static_cast<double>(readings.size() - window);
    // One reading has no slope, so it never settles, even with a window of 0 s.
    if (count < 2) {
        verdict.drift = 0;
        return verdict;
    }
    double meanTime = 0, meanValue = 0;
    for (size_t i = window; i < readings.size(); ++i) {
        meanTime += readings[i].seconds / count;
        meanValue += readings[i].value / count;
    }
    double covariance = 0, variance = 0;
    for (size_t i = window; i < readings.size(); ++i) {
        covariance += (readings[i].seconds - meanTime) * (readings[i].value - meanValue);
        variance += (readings[i].seconds - meanTime) * (readings[i].seconds - meanTime);
    }
    const double slope = variance > 0 ? covariance / variance : 0;
    const double step = DisplayStep(readings, window);
    const double perUnit = std::round(1 / step); // 100 for 0.01: divided by, it gives the nearest double
    verdict.value = std::round((meanValue + slope * (last - meanTime)) * perUnit) / perUnit;
    verdict.drift = std::fabs(slope) * 60;
    // Measured from the run, not the window: with readings at 0, 0.7 ... 30.5 s and a window of 30
    // s, the window begins at 0.7 and spans only 29.8 s, yet the run covers it.
    const bool covered = last - readings[run].seconds >= criterion.windowSeconds - Rounding;
    verdict.settled = covered && verdict.drift <= AllowedRate(criterion, step) * (1 + Rounding) + Rounding;
    return verdict;
}

void DropOldReadings(std::vector<TimedValue>& readings, const SettleCriterion& criterion) {
    if (readings.empty())
        return;
    const double windowStart = readings.back().seconds - criterion.windowSeconds;
    size_t keep = 0; // the last reading at or before the window's start
    // Times 0, 10, 20, 45 with a window of 30 s start the window at 15: the reading at 10 stays,
    // for the cover test in JudgeSettling.
    while (keep + 1 < readings.size() && readings[keep + 1].seconds <= windowStart)
        ++keep;
    readings.erase(readings.begin(), readings.begin() + static_cast<long>(keep));
}

const char* CriterionProblem(const SettleCriterion& criterion, double timeoutSeconds) {
    // NaN compares false with everything, so the test for below 0 alone would let it through.
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < 0)
        return "the timeout is no number of seconds, 0 or more";
    if (!std::isfinite(criterion.ratePerMin) || criterion.ratePerMin < 0)
        return "the drift rate is no number, 0 or more";
    if (!std::isfinite(criterion.windowSeconds) || criterion.windowSeconds < 0)
        return "the window is no number of seconds, 0 or more";
    if (criterion.windowSeconds > timeoutSeconds)
        return "the window is longer than the timeout: the readings could never settle in time";
    return nullptr;
}
