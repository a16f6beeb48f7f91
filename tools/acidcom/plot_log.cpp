/*
 * Reads a log, CSV or JSON lines, into a PlotLog and finds where its lines must break. ReadPlotLog
 * lets the first line that is neither empty nor a comment decide the form and the columns, then
 * gives each later line to CsvRow or JsonRow, which both end in AddRow. A Reading carries what one
 * line leaves for the next, such as a restart told in a comment. A row that makes no sense is left
 * out with a reason instead of ending the reading. LineBreaks works afterwards on the times and
 * restarts that AddRow has stored.
 */
#include "plot_log.h"

#include "json_object.h"
#include "log_file.h"
#include "log_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include <fmt/core.h>

namespace {

// Stands for "no value", so that every column keeps one entry per row and index i means the same
// row in all vectors of the log.
const double Missing = std::numeric_limits<double>::quiet_NaN();

// The column of a header name: "com1_ph" of the first of two meters, "ph" of
// one, or "pH" and "°C" as logs of earlier versions name them.
PlotColumn ColumnNamed(const std::string& key) {
    const std::pair<const char*, const char*> kinds[] = {{"ph", "pH"},
                                                         {"mv", "mV"},
                                                         {"celsius", "\xC2\xB0"
                                                                     "C"}};
    PlotColumn column{key, key, key, ""};
    std::string rest = key;
    // "com1_ph" gives the meter "COM1" and leaves "ph". More than 5 characters are asked for, so a
    // bare "com1_" is no prefix, and only the digits 1 to 4 count.
    if (rest.size() > 5 && rest.compare(0, 3, "com") == 0 && rest[3] >= '1' && rest[3] <= '4' && rest[4] == '_') {
        column.meter = "COM" + rest.substr(3, 1);
        rest = rest.substr(5);
    }
    for (const auto& [kind, unit] : kinds) {
        // The unit is accepted as a name only without a prefix: "pH" is known, "com1_pH" is not.
        if (rest == kind || (column.meter.empty() && rest == unit)) {
            column.kind = kind;
            column.unit = unit;
            return column;
        }
    }
    // Built afresh because column may already hold a meter: an unknown "com1_x" is kept under its
    // whole name, with no meter split off.
    return {key, key, key, ""};
}

// One row before it is checked, with one value per column in the order of the log's columns.
struct Row {
    std::string timeText;
    std::vector<double> values;
    std::string note;
};

// The state between the lines of one log. A note field is never at index 0, where the time stands,
// so note > 0 means that there is one.
struct Reading {
    PlotLog& log;
    int note = -1;               // the field of the note in a CSV row, -1 when none
    bool restartPending = false; // a "# restarted:" line came before this row
};

// An empty field is a valid reading without a value, not an error.
bool ParseNumber(const std::string& field, double& value) {
    if (field.empty()) {
        value = Missing;
        return true;
    }
    const auto [end, status] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be a number, so "7.02x" is refused. from_chars also reads "nan" and
    // "inf"; the last test keeps these out.
    return status == std::errc() && end == field.data() + field.size() && std::isfinite(value);
}

// Compares whole words between blanks: "late restarted" has the word "late", "later" has not.
bool HasWord(const std::string& note, const std::string& word) {
    std::istringstream words(note);
    std::string each;
    while (words >> each) {
        if (each == word)
            return true;
    }
    return false;
}

// Adds the row, or says why not: the reason of the warning.
std::string AddRow(Reading& reading, Row row) {
    PlotLog& log = reading.log;
    // Both checks come before anything is stored: a refused row must leave all vectors of the log
    // equally long.
    double time = 0;
    if (!ParseLogTime(row.timeText, time))
        return fmt::format("\"{}\" is no time", row.timeText);
    // Equal times are allowed, only a step back is refused. The comparison is with the last row
    // accepted, not with the last line read.
    if (!log.times.empty() && time < log.times.back())
        return fmt::format("its time {} is before the row above", row.timeText);
    const bool late = HasWord(row.note, "late");
    log.lateRows += late;
    // A late row keeps its place in time but gives up its values, so the line has a gap there.
    for (size_t i = 0; i < log.columns.size(); ++i)
        log.values[i].push_back(late ? Missing : row.values[i]);
    log.restarted.push_back(reading.restartPending || HasWord(row.note, "restarted"));
    // Cleared only once a row has been accepted: when the row after a restart is refused, the
    // restart passes on to the next good one.
    reading.restartPending = false;
    log.timeTexts.push_back(row.timeText);
    log.times.push_back(time);
    return "";
}

void StartColumns(PlotLog& log, const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        log.columns.push_back(ColumnNamed(key));
    log.values.resize(log.columns.size());
}

bool CsvHeader(Reading& reading, const std::vector<std::string>& fields) {
    if (fields[0] != "time" || fields.size() < 2)
        return false;
    std::vector<std::string> keys;
    // The note may stand in any field after the time. Its index is remembered and its name kept
    // out of the columns.
    for (size_t i = 1; i < fields.size(); ++i) {
        if (fields[i] == "note")
            reading.note = static_cast<int>(i);
        else
            keys.push_back(fields[i]);
    }
    StartColumns(reading.log, keys);
    return true;
}

std::string CsvRow(Reading& reading, const std::string& line) {
    const std::vector<std::string> fields = SplitCsvLine(line);
    const size_t count = reading.log.columns.size();
    const std::string expected =
        fmt::format("expected a time and {} {}{}, found \"{}\"", count, count == 1 ? "value" : "values",
                    reading.note > 0 ? " and a note" : "", line);
    // Time, values and, if the header has one, a note: with 2 columns and a note, 2 + 1 + 1 = 4
    // fields.
    if (fields.size() != count + 1 + (reading.note > 0))
        return expected;
    Row row{fields[0], {}, reading.note > 0 ? fields[reading.note] : ""};
    for (size_t i = 1; i < fields.size(); ++i) {
        // Passing over the note keeps the values in step with the columns, even where the note
        // stands between them.
        if (static_cast<int>(i) == reading.note)
            continue;
        row.values.push_back(0);
        if (!ParseNumber(fields[i], row.values.back()))
            return expected;
    }
    return AddRow(reading, std::move(row));
}

// The fields of a JSON row, or a reason when they make no row of this log.
std::string JsonRow(Reading& reading, const std::string& line, bool first) {
    std::vector<std::pair<std::string, JsonField>> fields;
    if (!ParseFlatJsonObject(line, fields))
        return "not a JSON object";
    // JSON lines have no header row, so the keys of the first row become the columns, in their
    // order there.
    if (first) {
        std::vector<std::string> keys;
        for (const auto& [key, field] : fields) {
            if (key != "time" && key != "note")
                keys.push_back(key);
        }
        StartColumns(reading.log, keys);
    }
    // Starts with every value missing, so a column that the row does not mention simply has none.
    Row row{"", std::vector<double>(reading.log.columns.size(), Missing), ""};
    bool timed = false;
    // A null in a known column matches no branch and stays missing. A key that the first row
    // lacked, or a value of the wrong type, refuses the whole row.
    for (const auto& [key, field] : fields) {
        const auto column = std::find_if(reading.log.columns.begin(), reading.log.columns.end(),
                                         [&key](const PlotColumn& each) { return each.key == key; });
        if ((key == "time" || key == "note") && field.kind == JsonField::String) {
            (key == "time" ? row.timeText : row.note) = field.text;
            timed = timed || key == "time";
        } else if (column != reading.log.columns.end() && field.kind == JsonField::Number) {
            row.values[column - reading.log.columns.begin()] = field.number;
        } else if (column == reading.log.columns.end() || field.kind != JsonField::Null) {
            return fmt::format("unexpected \"{}\" in {}", key, line);
        }
    }
    return timed ? AddRow(reading, std::move(row)) : "no \"time\" in " + line;
}

// A "# key: value" line: metadata before the header row, a restart after it.
void CommentLine(Reading& reading, const std::string& line, bool afterHeader) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    // Searches from 1 to pass the '#'. The colon found above is no blank, so start is never beyond
    // it and the key may at worst be empty.
    const size_t start = line.find_first_not_of(' ', 1);
    const std::string key = line.substr(start, colon - start);
    const size_t value = line.find_first_not_of(' ', colon + 1);
    // Once set, the restart survives further comments until a row takes it; other keys after the
    // header are ignored.
    if (afterHeader)
        reading.restartPending = reading.restartPending || key == "restarted";
    else
        reading.log.metadata[key] = value == std::string::npos ? "" : line.substr(value);
}

} // namespace

bool ReadPlotLog(std::istream& in, const std::string& source, PlotLog& log, std::string& error) {
    log = PlotLog{};
    Reading reading{log};
    enum { None, Csv, Json } form = None;
    std::string line;
    // Empty lines and comments are counted too, so that the numbers in the warnings are those an
    // editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // A last line without a newline may be a row still being written. It is added if it reads
        // well, but gives no warning if it does not.
        const bool complete = !in.eof();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '#') {
            CommentLine(reading, line, form != None);
            continue;
        }
        std::string problem;
        if (form == None && line[0] == '{') {
            form = Json;
            problem = JsonRow(reading, line, true);
        } else if (form == None) {
            // Without a header the columns are unknown, so this ends the reading, unlike a bad row
            // later on.
            if (!CsvHeader(reading, SplitCsvLine(line))) {
                error = fmt::format("{}:{}: expected the header row \"time,...\" of an acidcom log", source, number);
                return false;
            }
            form = Csv;
        } else {
            problem = form == Json ? JsonRow(reading, line, false) : CsvRow(reading, line);
        }
        if (!problem.empty() && complete)
            log.warnings.push_back(fmt::format("{}:{}: skipped: {}", source, number, problem));
    }
    if (form == None)
        error = source + ": no header row \"time,...\": not an acidcom CSV log";
    return form != None;
}

// Reads "key: value" lines without a '#'. emplace keeps what is there already, so the log's own
// metadata win over these, and the first of two equal keys counts.
void ReadLogMetadata(std::istream& in, std::map<std::string, std::string>& metadata) {
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        metadata.emplace(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
    }
}

// Element i tells whether the line breaks before reading i; the first is always false.
std::vector<bool> LineBreaks(const PlotLog& log) {
    std::vector<double> steps;
    for (size_t i = 1; i < log.times.size(); ++i) {
        // Pauses at restarts and rows of equal time would distort the usual interval, so they are
        // left out.
        if (!log.restarted[i] && log.times[i] > log.times[i - 1])
            steps.push_back(log.times[i] - log.times[i - 1]);
    }
    // Without any step to measure, no pause exceeds infinity and only restarts break the line.
    double usual = INFINITY;
    if (!steps.empty()) {
        // The median, which a few long pauses hardly move: of the steps 1, 1, 1 and 60 the element
        // at index 2 is 1, where the mean would be near 16.
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        usual = steps[steps.size() / 2];
    }
    std::vector<bool> breaks(log.times.size(), false);
    for (size_t i = 1; i < log.times.size(); ++i)
        breaks[i] = log.restarted[i] || log.times[i] - log.times[i - 1] > GapIntervals * usual;
    return breaks;
}
