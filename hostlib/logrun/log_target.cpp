// SPDX-License-Identifier: MIT
#include "log_target.h"

#include "append_check.h"
#include "device_probe.h"
#include "file_name.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/core.h>

namespace {

// Opens a run's log and decides whether the run may write over or after what the file already
// holds. OpenLog first gets the file, and with it the hold that keeps other runs out, and only
// then lets ProblemOfContents judge the contents. A refusal travels up as text: an empty string
// means go on, anything else becomes the problem shown to the user, and the opened file is closed
// again. FormatName and AppendProblem only supply words for those refusals.
const char* FormatName(LogFormat format) {
    switch (format) {
    case LogFormat::Csv:
        return "a CSV log";
    case LogFormat::Json:
        return "JSON lines";
    case LogFormat::Text:
        break;
    }
    return "a text log";
}

// Why this run may not add to the log, or empty when it may.
std::string AppendProblem(const std::string& path, const ExistingLog& existing, const LogShape& shape) {
    // The format, the keys in their order and the CSV spelling are all handed over, as rows added
    // to a log must match what is there.
    const AppendCheck check = CheckAppend(existing, shape.format, shape.keys, shape.csvLocale);
    switch (check.fit) {
    case AppendFit::Fits:
        return {};
    case AppendFit::OtherFormat:
        return fmt::format("cannot append to {}: it holds {}, this log writes {} (-f, or the file's extension)", path,
                           FormatName(existing.format), FormatName(shape.format));
    case AppendFit::OtherColumns:
        break;
    }
    const char* what = shape.format == LogFormat::Csv ? "header row" : "keys";
    return fmt::format("cannot append to {}: its {} \"{}\", this log's \"{}\"", path, what, check.theirs, check.ours);
}

// Why this run may not write to the file it holds as asked, or empty when
// it may; sets appending.
std::string ProblemOfContents(const std::string& path, const LogFile& file, const LogShape& shape, bool append,
                              bool force, bool& appending) {
    const bool holdsData = LogFileSize(file) > 0;
    // With both append and force given, append wins: this test passes and the next line keeps the
    // data.
    if (holdsData && !append && !force)
        return path + " already holds data: --append adds the rows to it, --force overwrites it";
    // An empty file is never appended to, even with --append: the run then starts a new log, and
    // so a CSV log still gets its header row.
    appending = holdsData && append;
    if (!appending)
        return {};
    const ExistingLog log = ReadExistingLog(path);
    // A new row would be glued onto the half line, so the user has to remove it first.
    if (log.tornLine > 0)
        return fmt::format("cannot append to {}: its last line, line {}, is cut short: \"{}\"; remove that line first",
                           path, log.tornLine, log.torn);
    return AppendProblem(path, log, shape);
}

} // namespace

bool OpenLog(const std::string& path, const LogShape& shape, bool append, bool force, LogFile& file, bool& appending,
             std::string& problem) {
    switch (OpenLogFile(path, file)) {
    case LogOpen::Opened:
        break;
    case LogOpen::Held: {
        // The holders may not be found; the message then says only "another program".
        const std::vector<Holder> holders = WatchLockHolders(path, 0);
        problem = fmt::format("{} is being logged into by {}: one run at a time writes a log", path,
                              holders.empty() ? "another program" : "another program: " + ListHolders(holders));
        return false;
    }
    case LogOpen::Failed:
        problem = fmt::format("cannot create {}: {}", path, std::strerror(errno));
        return false;
    case LogOpen::Device:
        problem = FileNameProblem(path);
        return false;
    }
    problem = ProblemOfContents(path, file, shape, append, force, appending);
    // The file is emptied only after its contents raised no problem, so a refused run leaves the
    // data as it was. When there is a problem already, neither call is made.
    if (problem.empty() && !(appending ? SeekLogEnd(file) : EmptyLogFile(file)))
        problem = fmt::format("cannot write {}: {}", path, std::strerror(errno));
    if (problem.empty())
        return true;
    // Only a file that was opened gets here; the refusals in the switch return before it.
    CloseLogFile(file);
    return false;
}

bool IsLogDevice(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(FilePath(path), error);
    // The status follows symbolic links, so a link to a device counts as one; a path that is
    // missing or cannot be looked up gives false.
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}
