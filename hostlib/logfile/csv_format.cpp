// SPDX-License-Identifier: MIT
#include "csv_format.h"

#include "log_number.h"
#include "log_time.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

std::string WriteCsvHeader(const std::vector<std::string>& keys) {
    std::string out = TimeKey;
    for (const std::string& key : keys)
        out += "," + CsvField(key);
    return out + "," + NoteKey + "\n";
}

std::string WriteCsvRow(const LogRow& row) {
    std::string out = WriteLogTime(row.time);
    for (size_t i = 0; i < row.values.size(); ++i)
        out += "," + (std::isnan(row.values[i]) ? std::string() : FormatNumber(row.values[i], DecimalsOf(row, i)));
    return out + "," + row.note + "\n";
}

namespace {

// A field quoted as CSV needs it, with that separator.
std::string FieldWith(const std::string& text, char separator) {
    if (text.find_first_of(std::string(1, separator) + "\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The fields of the line, split at one separator and joined by the other;
// in each field but the first (the time) the character from made to.
std::string Respelled(const std::string& line, char fromSeparator, char toSeparator, char from, char to) {
    const bool ended = !line.empty() && line.back() == '\n';
    std::vector<std::string> fields = SplitCsvLine(ended ? line.substr(0, line.size() - 1) : line, fromSeparator);
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            std::replace(fields[i].begin(), fields[i].end(), from, to);
        out += (i > 0 ? std::string(1, toSeparator) : "") + FieldWith(fields[i], toSeparator);
    }
    return ended ? out + "\n" : out;
}

} // namespace

std::string CsvField(const std::string& text) { return FieldWith(text, ','); }

std::string SpellCsvLines(const std::string& lines, CsvLocale locale) {
    if (locale == CsvLocale::Point)
        return lines;
    std::string spelled;
    for (size_t start = 0; start < lines.size();) {
        const size_t end = std::min(lines.find('\n', start), lines.size() - 1) + 1;
        spelled += Respelled(lines.substr(start, end - start), ',', ';', '.', ',');
        start = end;
    }
    return spelled;
}

CsvLocale CsvLocaleOfHeader(const std::string& header) {
    return header.starts_with(std::string(TimeKey) + ";") ? CsvLocale::Comma : CsvLocale::Point;
}

std::string ReadCsvLineOfLocale(const std::string& line, CsvLocale locale) {
    return locale == CsvLocale::Comma ? Respelled(line, ';', ',', ',', '.') : line;
}

std::vector<std::string> SplitCsvLine(const std::string& line, char separator) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

bool ReadCsvHeader(const std::string& line, std::vector<std::string>& keys, int& noteField) {
    const std::vector<std::string> fields = SplitCsvLine(line);
    if (fields[0] != TimeKey || fields.size() < 2)
        return false;
    keys.clear();
    noteField = -1;
    // Field 0 is the time, so a note found here has a position of at least 1, and -1 can stand for
    // none. The note may sit anywhere after the time.
    for (size_t i = 1; i < fields.size(); ++i) {
        if (fields[i] == NoteKey)
            noteField = static_cast<int>(i);
        else
            keys.push_back(fields[i]);
    }
    return true;
}

std::string ReadCsvRow(const std::string& line, size_t columns, int noteField, std::string& timeText,
                       std::vector<double>& values, std::vector<int>& decimals, std::string& note) {
    const std::vector<std::string> fields = SplitCsvLine(line);
    const std::string expected =
        fmt::format("expected a time and {} {}{}, found \"{}\"", columns, columns == 1 ? "value" : "values",
                    noteField > 0 ? " and a note" : "", line);
    if (fields.size() != columns + 1 + (noteField > 0))
        return expected;
    timeText = fields[0];
    note = noteField > 0 ? fields[static_cast<size_t>(noteField)] : "";
    values.clear();
    decimals.clear();
    for (size_t i = 1; i < fields.size(); ++i) {
        if (static_cast<int>(i) == noteField)
            continue;
        decimals.push_back(WrittenDecimals(fields[i]));
        values.push_back(0);
        if (!ReadNumber(fields[i], values.back()))
            return expected;
    }
    return "";
}
