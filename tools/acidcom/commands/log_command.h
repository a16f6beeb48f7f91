// SPDX-License-Identifier: MIT
// Readings at an interval, one row each, written and flushed as it is taken;
// also the second half of `demo`.
#pragma once

#include "log_file.h"
#include "log_plan.h"

#include <cstdio>
#include <string>

// Takes rows until the plan's count or duration is reached, or until SIGINT
// or SIGTERM arrives, which ends the log after the row in progress (a second
// one ends the program). Writes the metadata, then a CSV log as a header row
// and rows; text and JSON logs as one line per row. Says on stderr when a
// reading takes longer than the interval (once), when readings give no value
// and when they give values again.
// Returns ExitOk, or ExitFailure when a reading gave no value or out could
// not be written.
int LogReadings(const LogPlan& plan, const std::string& command, std::FILE* out);

// The same into a log file held for the run: each row goes out whole or not
// at all, and the log stops, saying so, when the file is deleted or replaced
// under it.
int LogReadings(const LogPlan& plan, const std::string& command, LogFile& file);
