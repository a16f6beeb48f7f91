// Readings at an interval, one row each, written and flushed as it is taken;
// also the second half of `demo`.
#pragma once

#include "command_line.h"
#include "sample.h"

#include <cstdio>
#include <string>
#include <vector>

struct LogPlan {
    std::vector<Column> columns;
    long long intervalMs = 1000;
    long long count = 0;      // rows to take; 0: no limit
    long long durationMs = 0; // no row starts this long after the first; 0: no limit
    OutputFormat format = OutputFormat::Csv;
    std::string title;           // of the CSV header; empty: the driver's title
    std::string description;     // of the CSV header; empty: the driver's description
    bool progress = false;       // a live progress line on stderr
    bool appending = false;      // out already holds a log: no header, a "# restarted: ..." line for CSV
    bool endsWithLineEnd = true; // when appending: the earlier log's last line is complete
};

// Takes rows until the plan's count or duration is reached, or until SIGINT
// or SIGTERM arrives, which ends the log after the row in progress (a second
// one ends the program). Writes a CSV log as comment lines (title,
// description, device, started, interval), a header row and rows; text and
// JSON logs as one line per row. Says once on stderr when a reading takes
// longer than the interval.
// Returns ExitOk, or ExitFailure when a reading gave no value or out could
// not be written.
int LogReadings(const Driver& driver, const LogPlan& plan, const std::string& command, std::FILE* out);
