// The file a log goes to, opened and held as the command line asks, with the
// command's words for a file it may not write.
#pragma once

#include "log_command.h"
#include "log_file.h"

#include <string>

// Opens and locks the log file as asked: a file that another run logs into
// is refused, so is one that holds data unless this run appends to it or
// overwrites it, and a run appends only to a log of its own format and
// columns whose last line is whole. Sets plan.appending; sets problem when
// it returns false.
bool OpenLog(const std::string& path, LogPlan& plan, bool append, bool force, LogFile& file, std::string& problem);
