// Settled readings as the commands take them: the options --stable and
// --stable-timeout, and the wait for every chosen channel to settle, shown
// live on stderr.
#pragma once

#include "command_line.h"
#include "sample.h"
#include "settled_reading.h"

#include <string>
#include <vector>

struct SettleSettings {
    bool on = false;              // --stable was given
    std::string spec;             // its RATE/WINDOW; empty: the defaults
    long long timeoutMs = 120000; // --stable-timeout
};

// --stable[=RATE/WINDOW] and --stable-timeout TIME, into settings; with
// valueRequired, --stable always takes its value (the command always settles).
// order names the order of the channels' rates for the help.
void AddSettleOptions(CLI::App& command, SettleSettings& settings, bool valueRequired = false,
                      const std::string& order = "that -c gives");

// Why the criteria cannot be waited for within the settings' timeout (for
// --stable); empty when they can.
std::string SettleProblem(const std::vector<SettleCriterion>& criteria, const SettleSettings& settings);

// The criterion of each column by the settings: RATE one number per column
// in their order (a column left without one, and all of them when DELTA is
// empty, gets its channel's default), WINDOW for all.
std::vector<SettleCriterion> SettleCriteria(const std::vector<Column>& columns, const SettleSettings& settings);

// A settled reading, or where the wait stood when it ended.
struct SettledSample {
    Sample sample; // the last reading of every column
    SettleProgress progress;
    bool noValue = false; // the first reading gave no value at all: nothing to wait for
};

// Reads the columns until they settle, time runs out or Ctrl-C comes; a
// settled sample holds the settled values (SettleVerdict::value). While
// it waits, a live line on stderr (on a terminal; a plain line a second
// otherwise) shows the values and their drift.
SettledSample ReadSettled(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria,
                          const SettleSettings& settings);

// "pH drifts 0.031/min over 30 s (at most 0.02), mV drifts 3/min ...": the
// columns that have not settled, with their last drift.
std::string DriftText(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria,
                      const SettleProgress& progress);

// "0.02 pH/min, 1 mV/min, 0.5 °C/min over 30 s": what settled means for the columns.
std::string CriteriaText(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria);

// "4 s", "0.5 s", "2 min".
std::string SecondsText(double seconds);
