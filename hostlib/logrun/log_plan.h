// SPDX-License-Identifier: MIT
// What a log run is asked for: its meters and columns, when rows come and
// how many, the format and metadata of its log, and whether each row is a
// settled reading.
#pragma once

#include "csv_format.h"
#include "log_schema.h"
#include "sample.h"
#include "settle_settings.h"

#include <string>
#include <vector>

struct LogPlan {
    std::vector<const Driver*> meters; // one, or the meters of COM1 and COM2
    std::vector<Column> columns;       // of every meter, in the order of the file
    long long intervalMs = 1000;
    long long count = 0;      // rows to take; 0: no limit
    long long durationMs = 0; // no row starts this long after the first; 0: no limit
    LogFormat format = LogFormat::Csv;
    std::string title;                      // of the metadata; empty: the drivers' titles
    std::string description;                // of the metadata; empty: the drivers' descriptions
    std::string sidecar;                    // the file that takes the metadata; empty: none
    bool comments = false;                  // the metadata as "# key: value" lines at the top of the CSV log instead
    bool progress = false;                  // a live progress line on stderr
    bool appending = false;                 // out already holds a log: no header; the first row is noted "restarted"
    SettleSettings settle;                  // on: each row is a settled reading, one per interval at most
    CsvLocale csvLocale = CsvLocale::Point; // how a CSV log spells its lines
};
