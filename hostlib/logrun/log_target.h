// SPDX-License-Identifier: MIT
// The file a log goes to, opened and held as the command line asks, with the
// words for a file that the log may not write.
#pragma once

#include "csv_format.h"
#include "log_file.h"
#include "log_schema.h"

#include <string>
#include <vector>

// What a run writes into its log, that a log it appends to must hold too.
struct LogShape {
    LogFormat format = LogFormat::Csv;
    std::vector<std::string> keys; // of the columns, in their order
    CsvLocale csvLocale = CsvLocale::Point;
};

// Opens and locks the log file as asked: a file that another run logs into
// is refused, so is one that holds data unless this run appends to it or
// overwrites it, and a run appends only to a log of its own shape whose
// last line is whole. Sets appending (the file holds a log to go on with);
// sets problem when it returns false.
bool OpenLog(const std::string& path, const LogShape& shape, bool append, bool force, LogFile& file, bool& appending,
             std::string& problem);

// True when path names a device or a pipe that exists: it takes a log
// whatever its name.
bool IsLogDevice(const std::string& path);
