/*
 * Decides whether a run may write its log to a path, then opens the file. The checks come before
 * fopen, because mode w empties a file as it opens it. For an append, the log already there is
 * read and its format and columns are compared with the plan's. A refusal comes back as a null
 * result with the reason in problem.
 */
#include "log_target.h"

#include "append_check.h"
#include "log_columns.h"

#include <cerrno>
#include <cstring>

#include <fmt/core.h>

namespace {

const char* FormatName(OutputFormat format) {
    switch (format) {
    case OutputFormat::Csv:
        return "a CSV log";
    case OutputFormat::Json:
        return "JSON lines";
    case OutputFormat::Text:
        break;
    }
    return "a text log";
}

// Why this run may not add to the log, or empty when it may.
std::string AppendProblem(const std::string& path, const ExistingLog& existing, const LogPlan& plan) {
    const AppendCheck check = CheckAppend(existing, plan.format, ColumnKeys(plan.columns));
    switch (check.fit) {
    case AppendFit::Fits:
        return {};
    case AppendFit::OtherFormat:
        return fmt::format("cannot append to {}: it holds {}, this log writes {} (-f, or the file's extension)", path,
                           FormatName(existing.format), FormatName(plan.format));
    case AppendFit::OtherColumns:
        break;
    }
    const char* what = plan.format == OutputFormat::Csv ? "header row" : "keys";
    return fmt::format("cannot append to {}: its {} \"{}\", this log's \"{}\"", path, what, check.theirs, check.ours);
}

} // namespace

std::FILE* OpenLog(const std::string& path, LogPlan& plan, bool append, bool force, std::string& problem) {
    const bool holdsData = HoldsData(path);
    if (holdsData && !append && !force) {
        problem = path + " already holds data: --append adds the rows to it, --force overwrites it";
        return nullptr;
    }
    // A missing or empty file counts as a new log even with append, so it is opened with w and no
    // format check. On a file with data append wins when force is given too.
    plan.appending = holdsData && append;
    if (plan.appending) {
        const ExistingLog log = ReadExistingLog(path);
        plan.endsWithLineEnd = log.endsWithLineEnd;
        problem = AppendProblem(path, log, plan);
        if (!problem.empty())
            return nullptr;
    }
    // Mode a puts each write at the end of the file.
    std::FILE* out = std::fopen(path.c_str(), plan.appending ? "ae" : "we");
    if (out == nullptr)
        problem = fmt::format("cannot create {}: {}", path, std::strerror(errno));
    return out;
}
