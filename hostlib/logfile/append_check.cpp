// SPDX-License-Identifier: MIT
#include "append_check.h"

#include "csv_format.h"
#include "file_name.h"
#include "jsonl_format.h"
#include "log_reader.h"

#include <fstream>

namespace {

// "time, ph, note": the keys of a JSON row; empty when the line is no object.
std::string KeyList(const std::string& line) {
    std::vector<std::string> keys;
    std::string list;
    if (ReadJsonKeys(line, keys)) {
        for (const std::string& key : keys)
            list += (list.empty() ? "" : ", ") + key;
    }
    return list;
}

} // namespace

ExistingLog ReadExistingLog(const std::string& path) {
    ExistingLog existing;
    std::ifstream in(FilePath(path), std::ios::binary);
    std::string line;
    for (int number = 0; ReadLogLine(in, line, number);) {
        if (existing.first.empty() && line[0] != '#')
            existing.first = line;
        // End of file reached while reading a line means that no line end closed it. A comment
        // line can be torn too, so this test stands apart from the one above.
        if (in.eof()) {
            existing.torn = line;
            existing.tornLine = number;
        }
    }
    existing.format = FormatOfFirstLine(existing.first);
    return existing;
}

AppendCheck CheckAppend(const ExistingLog& existing, LogFormat format, const std::vector<std::string>& keys,
                        CsvLocale locale) {
    AppendCheck check;
    if (existing.format != format) {
        check.fit = AppendFit::OtherFormat;
        return check;
    }
    if (format == LogFormat::Csv) {
        check.ours = SpellCsvLines(WriteCsvHeader(keys), locale);
        check.ours.pop_back();
        check.theirs = existing.first;
    } else if (format == LogFormat::Json) {
        check.ours = KeyList(WriteJsonRow(keys, LogRow{{}, std::vector<double>(keys.size()), ""}));
        check.theirs = KeyList(existing.first);
    }
    check.fit = check.ours == check.theirs ? AppendFit::Fits : AppendFit::OtherColumns;
    return check;
}
