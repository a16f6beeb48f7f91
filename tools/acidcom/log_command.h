// Readings at an interval, one row each, written and flushed as it is taken;
// also the second half of `demo`.
#pragma once

#include "settle_options.h"

#include "command_line.h"
#include "log_file.h"
#include "sample.h"

#include <cstdio>
#include <string>
#include <vector>

struct LogPlan {
    std::vector<const Driver*> meters; // one, or the meters of COM1 and COM2
    std::vector<Column> columns;       // of every meter, in the order of the file
    long long intervalMs = 1000;
    long long count = 0;      // rows to take; 0: no limit
    long long durationMs = 0; // no row starts this long after the first; 0: no limit
    OutputFormat format = OutputFormat::Csv;
    std::string title;       // of the metadata; empty: the drivers' titles
    std::string description; // of the metadata; empty: the drivers' descriptions
    std::string sidecar;     // the file that takes the metadata; empty: none
    bool comments = false;   // the metadata as "# key: value" lines at the top of the CSV log instead
    bool progress = false;   // a live progress line on stderr
    bool appending = false;  // out already holds a log: no header; the first row is noted "restarted"
    SettleSettings settle;   // --stable: each row is a settled reading, one per interval at most
    // How a CSV log spells its lines (--csv-locale).
    CsvLocale csvLocale = CsvLocale::Point;
};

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
