// SPDX-License-Identifier: MIT
// Settled readings as the commands take them: the options --stable and
// --stable-timeout, and the wait for every chosen channel to settle, shown
// live on stderr.
#pragma once

#include "command_line.h"
#include "sample.h"
#include "settle_settings.h"

#include <string>
#include <vector>

// --stable[=RATE/WINDOW] and --stable-timeout TIME, into settings; with
// valueRequired, --stable always takes its value (the command always settles).
// order names the order of the channels' rates for the help.
void AddSettleOptions(CLI::App& command, SettleSettings& settings, bool valueRequired = false,
                      const std::string& order = "that -c gives");

// Reads the columns until they settle, time runs out or Ctrl-C comes; a
// settled sample holds the settled values (SettleVerdict::value). While
// it waits, a live line on stderr (on a terminal; a plain line a second
// otherwise) shows the values and their drift.
SettledSample ReadSettled(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria,
                          const SettleSettings& settings);
