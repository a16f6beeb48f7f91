#include "settling_rule.h"

#include <algorithm>

const SettleCriterion DefaultSettling[3] = {{0.01, 5}, {1, 5}, {0.1, 5}};

namespace {

// The meter shows steps of 0.01 pH: a span of two such steps computed in
// binary must not count as more than 0.02.
constexpr double Rounding = 1e-9;

} // namespace

SettleVerdict JudgeSettling(const std::vector<TimedValue>& readings, const SettleCriterion& criterion) {
    SettleVerdict verdict;
    if (readings.empty())
        return verdict;
    const double last = readings.back().seconds;
    const double windowStart = last - criterion.windowSeconds;
    double low = INFINITY, high = -INFINITY;
    bool missing = false;
    double firstOfRun = last; // the first reading after the last one without value
    for (auto each = readings.rbegin(); each != readings.rend() && !missing; ++each) {
        missing = std::isnan(each->value);
        if (missing)
            break;
        firstOfRun = each->seconds;
        if (each->seconds >= windowStart - Rounding) {
            low = std::min(low, each->value);
            high = std::max(high, each->value);
        }
    }
    verdict.value = readings.back().value;
    verdict.drift = std::isfinite(low) ? high - low : NAN;
    const bool covered = last - firstOfRun >= criterion.windowSeconds - Rounding;
    verdict.settled = covered && verdict.drift <= criterion.delta * (1 + Rounding) + Rounding;
    return verdict;
}

void DropOldReadings(std::vector<TimedValue>& readings, double windowSeconds) {
    if (readings.empty())
        return;
    const double windowStart = readings.back().seconds - windowSeconds;
    size_t keep = 0; // the last reading at or before the window's start
    while (keep + 1 < readings.size() && readings[keep + 1].seconds <= windowStart)
        ++keep;
    readings.erase(readings.begin(), readings.begin() + static_cast<long>(keep));
}
