// SPDX-License-Identifier: MIT
// `acidcom read --stable`: one settled reading of each chosen channel.
#pragma once

#include "command_line.h"
#include "sample.h"
#include "settle_options.h"

#include <string>
#include <vector>

// Reads the columns until they settle and prints the settled reading as
// ReadChannels does, with how long it took. Returns ExitOk, or ExitFailure
// when they did not settle in time (said on stderr with the last drift),
// the wait was interrupted, or the meter gave no value.
int ReadStableChannels(const std::vector<Column>& columns, OutputFormat format, const SettleSettings& settings,
                       const std::string& command);
