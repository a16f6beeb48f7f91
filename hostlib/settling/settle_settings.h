// SPDX-License-Identifier: MIT
// Settled readings as a run asks for them: the rate and window of each
// column, the time limit, the wait over a sample of the columns, and the
// words that tell them.
#pragma once

#include "sample.h"
#include "settled_reading.h"
#include "settling_rule.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SettleSettings {
    bool on = false;                     // settled readings were asked for
    std::vector<double> rates;           // per minute, one per column in their order; fewer: the rest by default
    std::optional<double> windowSeconds; // for every column; none: each channel's default
    long long timeoutMs = 120000;
};

// The criterion of each column by the settings: a column left without a
// rate gets its channel's default, and the window, when given, is for all.
std::vector<SettleCriterion> SettleCriteria(const std::vector<Column>& columns, const SettleSettings& settings);

// A settled reading, or where the wait stood when it ended.
struct SettledSample {
    Sample sample; // the last reading of every column
    SettleProgress progress;
    bool noValue = false; // the first reading gave no value at all: nothing to wait for
};

// Reads the columns until they settle, the settings' time runs out, pause
// stops the wait (as for ReadUntilSettled; last is the sample just read) or
// the first reading gives no value at all. A settled sample holds the
// settled values (SettleVerdict::value).
SettledSample ReadSettledSample(
    const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria, const SettleSettings& settings,
    const std::function<bool(const SettleProgress& progress, const Sample& last, double pauseSeconds)>& pause);

// Why the criteria cannot be waited for within the settings' timeout; empty
// when they can.
std::string SettleProblem(const std::vector<SettleCriterion>& criteria, const SettleSettings& settings);

// "pH drifts 0.031/min over 30 s (at most 0.02), mV drifts 3/min ...": the
// columns that have not settled, with their last drift.
std::string DriftText(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria,
                      const SettleProgress& progress);

// "0.02 pH/min, 1 mV/min, 0.5 °C/min over 30 s": what settled means for the columns.
std::string CriteriaText(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria);

// A number as the texts of settling show it: rounded to thousandths, "0.031".
std::string RoundedText(double value);

// "4 s", "0.5 s", "2 min".
std::string SecondsText(double seconds);
