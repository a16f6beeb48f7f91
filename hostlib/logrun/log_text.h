// SPDX-License-Identifier: MIT
// The text a log run writes: its head, its rows in the plan's format, and
// the words for a log file that could not take a row.
#pragma once

#include "log_file.h"
#include "log_metadata.h"
#include "log_plan.h"

#include <string>

// The row of the sample as the plan's format spells it, with its line end;
// restarted: the first row that a run adds to a log.
std::string LogRowText(const LogPlan& plan, const Sample& sample, bool restarted);

// What goes into the log before its first row: the metadata when it stays
// in the file, the header row of a CSV log that starts.
std::string LogHead(const LogPlan& plan, const MetadataEntries& metadata);

// One reading as a command prints it: text for people, or CSV (its header
// row too) or JSON as a log holds it.
std::string ReadingText(const std::vector<Column>& columns, const Sample& sample, LogFormat format);

// Why the file stopped the log after rows rows, written failed with the
// errno cause: "run.csv was deleted while logging: stopped after 3 rows".
std::string LogWriteProblem(LogWrite written, const LogFile& file, long long rows, int cause);
