#include "log_target.h"

#include "json_object.h"
#include "output_format.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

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

// What a log file holds, from its first line that is no comment.
struct Existing {
    OutputFormat format = OutputFormat::Text;
    std::string first; // that line
    bool endsWithLineEnd = true;
};

Existing Inspect(const std::string& path) {
    Existing existing;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (existing.first.empty() && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            existing.first = line;
    }
    if (existing.first.rfind('{', 0) == 0)
        existing.format = OutputFormat::Json;
    else if (existing.first == "time" || existing.first.rfind("time,", 0) == 0)
        existing.format = OutputFormat::Csv;
    in.clear();
    in.seekg(-1, std::ios::end);
    existing.endsWithLineEnd = in.get() == '\n';
    return existing;
}

// The keys of a JSON object on one line, in order: "time, ph, note"; empty
// when the line is no such object.
std::string KeysOf(const std::string& object) {
    std::vector<std::pair<std::string, JsonField>> fields;
    std::string keys;
    if (ParseFlatJsonObject(object, fields)) {
        for (const auto& field : fields)
            keys += (keys.empty() ? "" : ", ") + field.first;
    }
    return keys;
}

// Why this run may not add to the log, or empty when it may.
std::string AppendProblem(const std::string& path, const Existing& existing, const LogPlan& plan) {
    if (existing.format != plan.format)
        return fmt::format("cannot append to {}: it holds {}, this log writes {} (-f, or the file's extension)", path,
                           FormatName(existing.format), FormatName(plan.format));
    std::string ours;
    std::string theirs;
    if (plan.format == OutputFormat::Csv) {
        ours = CsvHeader(plan.columns);
        ours.pop_back();
        theirs = existing.first;
    } else if (plan.format == OutputFormat::Json) {
        ours =
            KeysOf(JsonObject(plan.columns, Sample{{}, std::vector<double>(plan.columns.size(), NoValue), {}, {}}, ""));
        theirs = KeysOf(existing.first);
    }
    if (ours == theirs)
        return {};
    const char* what = plan.format == OutputFormat::Csv ? "header row" : "keys";
    return fmt::format("cannot append to {}: its {} \"{}\", this log's \"{}\"", path, what, theirs, ours);
}

} // namespace

std::optional<OutputFormat> FormatOfFileName(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".csv")
        return OutputFormat::Csv;
    if (extension == ".jsonl" || extension == ".json")
        return OutputFormat::Json;
    return std::nullopt;
}

std::FILE* OpenLog(const std::string& path, LogPlan& plan, bool append, bool force, std::string& problem) {
    struct stat existing {};
    const bool holdsData = stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_size > 0;
    if (holdsData && !append && !force) {
        problem = path + " already holds data: --append adds the rows to it, --force overwrites it";
        return nullptr;
    }
    plan.appending = holdsData && append;
    if (plan.appending) {
        const Existing log = Inspect(path);
        plan.endsWithLineEnd = log.endsWithLineEnd;
        problem = AppendProblem(path, log, plan);
        if (!problem.empty())
            return nullptr;
    }
    std::FILE* out = std::fopen(path.c_str(), plan.appending ? "ae" : "we");
    if (out == nullptr)
        problem = fmt::format("cannot create {}: {}", path, std::strerror(errno));
    return out;
}
