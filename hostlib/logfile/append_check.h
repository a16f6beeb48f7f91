// SPDX-License-Identifier: MIT
// Whether a run may add its rows to a log that a file holds already: only to
// a log of its own format and columns.
#pragma once

#include "csv_format.h"
#include "log_schema.h"

#include <string>
#include <vector>

// What a log file holds, from its first line that is no comment.
struct ExistingLog {
    LogFormat format = LogFormat::Text;
    std::string first; // that line
    std::string torn;  // its last line when that one has no line end, as a run cut short leaves it
    int tornLine = 0;  // the number of that line, from 1
};

enum class AppendFit {
    Fits,
    OtherFormat,  // the file holds a log of another format
    OtherColumns, // of this format, but its header row or keys differ
};

struct AppendCheck {
    AppendFit fit = AppendFit::Fits;
    std::string theirs; // with OtherColumns: the file's header row, or its keys ("time, ph, note")
    std::string ours;   // and this run's, in the same form
};

// Reads the first line of the log at path, and its last one when that one is torn.
ExistingLog ReadExistingLog(const std::string& path);

// Whether rows of this format with these column keys, a CSV log's in the
// spelling of that locale, go on the log.
AppendCheck CheckAppend(const ExistingLog& existing, LogFormat format, const std::vector<std::string>& keys,
                        CsvLocale locale = CsvLocale::Point);
