#include "csv_format.h"

#include "log_number.h"
#include "log_time.h"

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

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::vector<std::string> SplitCsvLine(const std::string& line) {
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
        } else if (c == ',') {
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
