// When the readings of a channel have settled: the rule behind a bench
// meter's "stable" sign, over (time, value) pairs, with no meter in sight.
#pragma once

#include <cmath>
#include <vector>

struct TimedValue {
    double seconds; // since any fixed start; each later than the one before
    double value;   // NaN: the reading gave no value
};

struct SettleCriterion {
    double delta;         // the most that the values of the window may span, in the channel's unit
    double windowSeconds; // how long they must stay within it
};

// The defaults of channels 0, 1 and 2: 0.01 pH, 1 mV, 0.1 °C over 5 s.
extern const SettleCriterion DefaultSettling[3];

struct SettleVerdict {
    bool settled = false;
    double drift = NAN; // how far the values of the last window span (highest - lowest); NaN without values
    double value = NAN; // the last value
};

// Settled when the readings since the last one without value cover the
// window (the first of them at least windowSeconds before the last), and the
// values of the last windowSeconds span no more than delta. A reading
// without value restarts the window: a meter that missed a reading has not
// shown that it is steady. Never settled before a window's worth of readings.
SettleVerdict JudgeSettling(const std::vector<TimedValue>& readings, const SettleCriterion& criterion);

// Drops the readings that no later verdict needs: all before the last one
// that is a window or more older than the newest.
void DropOldReadings(std::vector<TimedValue>& readings, double windowSeconds);
