// SPDX-License-Identifier: MIT
// Readings taken again and again until every channel has settled, or until
// the time runs out: the wait of a bench meter's "stable" sign.
#pragma once

#include "settling_rule.h"

#include <functional>
#include <vector>

// Where the wait stands after a reading.
struct SettleProgress {
    double elapsedSeconds = 0;           // since the first reading began
    std::vector<SettleVerdict> verdicts; // one per channel
    bool settled = false;                // every channel has
    bool timedOut = false;               // the time ran out first
};

// One reading of every channel, NaN where it gave none.
using ReadChannelsOnce = std::function<std::vector<double>()>;

// Called after each reading that did not end the wait; it tells the user and
// waits up to pauseSeconds for the next reading. False: stop now.
using SettlePause = std::function<bool(const SettleProgress& progress, double pauseSeconds)>;

// Time between the starts of two readings while waiting: a reading of the
// meter takes a few tens of milliseconds; faster would only load the line.
constexpr double SettleReadingSeconds = 0.1;

// Reads until the channels' readings have settled by their criteria (one per
// channel), or timeoutSeconds went by. A reading's time is when it began.
// Returns the last progress: settled, timed out, or neither when pause
// stopped the wait.
SettleProgress ReadUntilSettled(const ReadChannelsOnce& read, const std::vector<SettleCriterion>& criteria,
                                double timeoutSeconds, const SettlePause& pause);
