// The file a log goes to: its format from its name, and whether a run may add
// to what it holds.
#pragma once

#include "log_command.h"

#include <cstdio>
#include <optional>
#include <string>

// The format that a file name asks for: CSV for .csv, JSON lines for .jsonl
// and .json; nothing for any other name.
std::optional<OutputFormat> FormatOfFileName(const std::string& path);

// Opens the log file as asked: a file that holds data is refused unless the
// run appends to it or overwrites it, and a run appends only to a log of its
// own format and columns. Sets plan.appending and plan.endsWithLineEnd, or
// problem when it returns null.
std::FILE* OpenLog(const std::string& path, LogPlan& plan, bool append, bool force, std::string& problem);
