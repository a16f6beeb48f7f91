// Whether a run may add its rows to a log that a file holds already: only to
// a log of its own format and columns.
#pragma once

#include "log_schema.h"

#include <string>
#include <vector>

// What a log file holds, from its first line that is no comment.
struct ExistingLog {
    LogFormat format = LogFormat::Text;
    std::string first;           // that line
    bool endsWithLineEnd = true; // its last line is complete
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

// True when path is a file with something in it.
bool HoldsData(const std::string& path);

// Reads the first line of the log at path, and whether its last one ends.
ExistingLog ReadExistingLog(const std::string& path);

// Whether rows of this format with these column keys go on the log.
AppendCheck CheckAppend(const ExistingLog& existing, LogFormat format, const std::vector<std::string>& keys);
