// SPDX-License-Identifier: MIT
// When the readings of a channel have settled: the rule behind a bench
// meter's "stable" sign, over (time, value) pairs, with no meter in sight.
// As instruments judge it: by the drift rate, the slope of a regression line
// over the last window, after a minimum wait (the window itself).
#pragma once

#include <cmath>
#include <vector>

struct TimedValue {
    double seconds; // since any fixed start; each later than the one before
    double value;   // NaN: the reading gave no value
};

struct SettleCriterion {
    double ratePerMin;    // the most that the values may drift, in the channel's unit per minute
    double windowSeconds; // the regression's window, and the least wait
};

// The defaults of channels 0, 1 and 2: 0.02 pH/min, 1 mV/min and
// 0.5 °C/min over 30 s.
extern const SettleCriterion DefaultSettling[3];

struct SettleVerdict {
    bool settled = false;
    double drift = NAN; // the drift rate of the last window, unit per minute (its size); NaN without values
    double value = NAN; // the regression line's value at the last reading, to the display step; else the last value
};

// The most that a criterion may demand: a window's drift never finer than
// the display step (the coarsest of 1, 0.1, 0.01, 0.001 of which the values
// are multiples), so that a meter that shows whole degrees is settled when
// it flickers between two of them.
double AllowedRate(const SettleCriterion& criterion, double displayStep);

// Settled when the readings since the last one without value cover the
// window (the first of them that long before the last),
// and the regression over the last windowSeconds drifts no more than
// AllowedRate. A reading without value restarts the window: a meter that
// missed a reading has not shown that it is steady.
SettleVerdict JudgeSettling(const std::vector<TimedValue>& readings, const SettleCriterion& criterion);

// Drops the readings that no later verdict needs: all before the last one
// that is a window or more older than the newest.
void DropOldReadings(std::vector<TimedValue>& readings, const SettleCriterion& criterion);

// Why the criterion cannot be waited for within timeoutSeconds (a window
// that is no number, below 0, or longer than the timeout; a rate that is no
// number or below 0; a timeout that is no number); null when it can.
const char* CriterionProblem(const SettleCriterion& criterion, double timeoutSeconds);
