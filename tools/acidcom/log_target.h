// The file a log goes to, opened as the command line asks, with the
// command's words for a file it may not write.
#pragma once

#include "log_command.h"

#include <cstdio>
#include <string>

// Opens the log file as asked: a file that holds data is refused unless the
// run appends to it or overwrites it, and a run appends only to a log of its
// own format and columns. Sets plan.appending and plan.endsWithLineEnd, or
// problem when it returns null.
std::FILE* OpenLog(const std::string& path, LogPlan& plan, bool append, bool force, std::string& problem);
