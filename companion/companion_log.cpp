// SPDX-License-Identifier: MIT
// A log that acidcom wrote, read by acidcom's own reader and handed to a
// host as JSON lines: a binding in another language reads every form of the
// log, and skips what acidcom skips, without a reader of its own.
#include "jsonl_format.h"
#include "libacidcom.h"
#include "log_number.h"
#include "log_reader.h"

#include <cerrno>
#include <cmath>

namespace {

// The items between the brackets, separated by commas: "[...]" or "{...}".
std::string Joined(const char* brackets, const std::vector<std::string>& items) {
    std::string list(1, brackets[0]);
    for (size_t i = 0; i < items.size(); ++i)
        list += (i == 0 ? "" : ", ") + items[i];
    return list + brackets[1];
}

// The first line: the columns by the keys of this version, the metadata and the warnings.
std::string HeadLine(const LogContents& log) {
    std::vector<std::string> columns, metadata, warnings;
    for (const LogColumn& column : log.columns)
        columns.push_back(JsonString(column.meter.empty() ? column.kind : column.key));
    for (const auto& [key, value] : log.metadata)
        metadata.push_back(JsonString(key) + ": " + JsonString(value));
    for (const std::string& warning : log.warnings)
        warnings.push_back(JsonString(warning));
    return "{\"columns\": " + Joined("[]", columns) + ", \"metadata\": " + Joined("{}", metadata) +
           ", \"warnings\": " + Joined("[]", warnings) + "}\n";
}

std::string RowLine(const LogContents& log, size_t row) {
    std::vector<std::string> fields{JsonString(log.timeTexts[row])};
    for (size_t column = 0; column < log.columns.size(); ++column) {
        const double value = log.values[column][row];
        fields.push_back(std::isnan(value) ? "null" : FormatNumber(value, log.decimals[column][row]));
    }
    fields.push_back(JsonString(log.notes[row]));
    return Joined("[]", fields) + "\n";
}

} // namespace

extern "C" int32_t acidcom_read_log(const char* path, acidcom_text_fn receive, void* context) {
    if (!path || !receive)
        return EINVAL;
    LogContents log;
    std::string error;
    int openErrno = 0;
    if (!ReadLogFile(path, log, error, &openErrno)) {
        if (openErrno != 0)
            return openErrno;
        receive(context, ("{\"error\": " + JsonString(error) + "}\n").c_str());
        return 1;
    }
    std::string text = HeadLine(log);
    for (size_t row = 0; row < log.times.size(); ++row)
        text += RowLine(log, row);
    receive(context, text.c_str());
    return 0;
}
