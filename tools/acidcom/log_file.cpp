/*
 * Reads a CSV log back into memory: the time of each row as text and as a number, one vector of
 * values per column, and the metadata. ParseLogTable goes through the stream line by line, with
 * SplitCsvLine cutting a row into fields and ParseValue turning them into numbers. It begins by
 * clearing the table, so ReadSidecar, which adds the entries of the ".meta" file, has to run after
 * it.
 */
#include "log_file.h"

#include "sample.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>

namespace {

// An empty field is a reading without a value and becomes NaN, so that the row stays in step with
// the others. Other text must be a number from end to end: "7.01" passes, "7.01x" and " 7.01" do
// not.
bool ParseValue(const std::string& field, double& value) {
    if (field.empty()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const auto [end, status] = std::from_chars(field.data(), field.data() + field.size(), value);
    return status == std::errc() && end == field.data() + field.size();
}

// The unit of a column: "mV" for "mv" and "com1_mv"; logs of old name their
// columns by unit already.
std::string UnitOfColumn(const std::string& name) {
    const std::string key = name.substr(name.rfind('_') == std::string::npos ? 0 : name.rfind('_') + 1);
    if (key == "ph")
        return "pH";
    if (key == "mv")
        return "mV";
    if (key == "celsius")
        return "\xC2\xB0"
               "C";
    return name;
}

} // namespace

// A missing sidecar adds nothing. emplace keeps an entry that is already there, so a "# key:
// value" line of the log wins over the sidecar, and the first of a repeated key stays.
void ReadSidecar(const std::string& logPath, LogTable& table) {
    std::ifstream in(logPath + ".meta");
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos)
            table.metadata.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
}

std::vector<std::string> SplitCsvLine(const std::string& line) {
    // One field from the start: even an empty line has a fields[0].
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote stands for one, and ++i steps over its twin: "a,""b""",2 gives the
            // fields a,"b" and 2.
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

bool ParseLogTable(std::istream& in, const std::string& source, LogTable& table, std::string& error) {
    table = LogTable{};
    std::string line;
    int number = 0;
    bool header = false;
    bool noted = false;
    while (std::getline(in, line)) {
        ++number;
        // Reading up to the end of the stream means that the line has no line end, the sign of a
        // row cut short.
        const bool complete = !in.eof();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = source + ":" + std::to_string(number) + ": ";
        if (line.empty())
            continue;
        if (line[0] == '#') {
            const size_t colon = line.find(':');
            if (colon != std::string::npos && !header) {
                const size_t start = line.find_first_not_of(' ', 1);
                const size_t value = line.find_first_not_of(' ', colon + 1);
                table.metadata[line.substr(start, colon - start)] =
                    value == std::string::npos ? "" : line.substr(value);
            }
            continue;
        }
        std::vector<std::string> fields = SplitCsvLine(line);
        if (!header) {
            if (fields[0] != "time" || fields.size() < 2) {
                error = where + "expected the header row \"time,...\" of an acidcom log";
                return false;
            }
            // The note of a row is words, not a value to plot.
            noted = fields.back() == "note";
            // Leaves out the time in front and the note at the back: "time,com1_ph,com1_mv,note"
            // gives two names, and its rows need four fields.
            for (auto name = fields.begin() + 1; name != fields.end() - (noted ? 1 : 0); ++name)
                table.names.push_back(UnitOfColumn(*name));
            table.columns.resize(table.names.size());
            header = true;
            continue;
        }
        double time = 0;
        bool valid = fields.size() == table.names.size() + (noted ? 2 : 1) && ParseIsoTimestamp(fields[0], time);
        std::vector<double> values(table.names.size());
        for (size_t i = 0; valid && i < values.size(); ++i)
            valid = ParseValue(fields[i + 1], values[i]);
        if (!valid) {
            if (!complete) // the run ended while writing this row
                break;
            const size_t count = table.names.size();
            error = where + "expected a time and " + std::to_string(count) + (count == 1 ? " value" : " values") +
                    ", found \"" + line + "\"";
            return false;
        }
        // Stored once the whole row has parsed, so the times and all columns keep the same length.
        table.timeTexts.push_back(fields[0]);
        table.times.push_back(time);
        for (size_t i = 0; i < values.size(); ++i)
            table.columns[i].push_back(values[i]);
    }
    if (!header) {
        error = source + ": no header row \"time,...\": not an acidcom CSV log";
        return false;
    }
    return true;
}
