// SPDX-License-Identifier: MIT
#include "log_reader.h"

#include "csv_format.h"
#include "file_name.h"
#include "jsonl_format.h"
#include "log_metadata.h"
#include "log_time.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#include <fmt/core.h>

namespace {

// The column of a header name: "com1_ph" of the first of two meters, "ph" of
// one, or "pH" and "°C" as logs of earlier versions name them.
LogColumn ColumnNamed(const std::string& key) {
    std::string rest;
    const std::optional<int> port = ReadMeterPrefix(key, rest);
    const std::string meter = port ? "COM" + std::to_string(*port) : "";
    for (const ChannelWords& words : Channels) {
        if (rest == words.key || (!port && rest == words.unit))
            return {key, words.key, words.unit, meter};
    }
    return {key, key, key, ""};
}

struct Reading {
    LogContents& log;
    std::vector<std::string> keys;
    int note = -1;               // the field of the note in a CSV row, -1 when none
    bool restartPending = false; // a "# restarted:" line came before this row
    CsvLocale locale = CsvLocale::Point;
};

void StartColumns(Reading& reading, const std::vector<std::string>& keys) {
    reading.keys = keys;
    for (const std::string& key : keys)
        reading.log.columns.push_back(ColumnNamed(key));
    reading.log.values.resize(keys.size());
    reading.log.decimals.resize(keys.size());
}

// Adds the row, or says why not: the reason of the warning.
std::string AddRow(Reading& reading, const std::string& timeText, const std::vector<double>& values,
                   const std::vector<int>& decimals, const std::string& note) {
    LogContents& log = reading.log;
    double time = 0;
    if (!ReadLogTime(timeText, time))
        return fmt::format("\"{}\" is no time", timeText);
    if (!log.times.empty() && time < log.times.back())
        return fmt::format("its time {} is before the row above", timeText);
    const bool late = NoteHas(note, Notes.late);
    log.lateRows += late;
    for (size_t i = 0; i < log.columns.size(); ++i) {
        log.values[i].push_back(late ? std::numeric_limits<double>::quiet_NaN() : values[i]);
        log.decimals[i].push_back(late ? -1 : decimals[i]);
    }
    log.restarted.push_back(reading.restartPending || NoteHas(note, Notes.restarted));
    reading.restartPending = false;
    log.timeTexts.push_back(timeText);
    log.times.push_back(time);
    log.notes.push_back(note);
    return "";
}

// A row of the log's format, or why the line is none.
std::string ReadRow(Reading& reading, const std::string& line) {
    std::string timeText, note;
    std::vector<double> values;
    std::vector<int> decimals;
    const std::string problem =
        reading.log.format == LogFormat::Json
            ? ReadJsonRow(line, reading.keys, timeText, values, decimals, note)
            : ReadCsvRow(line, reading.log.columns.size(), reading.note, timeText, values, decimals, note);
    return problem.empty() ? AddRow(reading, timeText, values, decimals, note) : problem;
}

// The first line that is no comment: a JSON row, which names the columns, or
// the header row of a CSV log.
bool StartLog(Reading& reading, const std::string& line) {
    std::vector<std::string> keys;
    if (FormatOfFirstLine(line) == LogFormat::Json) {
        reading.log.format = LogFormat::Json;
        ReadJsonKeys(line, keys);
        std::erase_if(keys, [](const std::string& key) { return key == TimeKey || key == NoteKey; });
        StartColumns(reading, keys);
        return true;
    }
    if (!ReadCsvHeader(line, keys, reading.note))
        return false;
    reading.log.format = LogFormat::Csv;
    StartColumns(reading, keys);
    return true;
}

// A "# key: value" line: metadata before the header row, a restart after it.
void ReadComment(Reading& reading, const std::string& line, bool afterHeader) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    const size_t start = line.find_first_not_of(' ', 1);
    const std::string key = line.substr(start, colon - start);
    const size_t value = line.find_first_not_of(' ', colon + 1);
    if (afterHeader)
        reading.restartPending = reading.restartPending || key == Metadata.restarted;
    else
        reading.log.metadata[key] = value == std::string::npos ? "" : line.substr(value);
}

} // namespace

bool ReadLogLine(std::istream& in, std::string& text, int& line) {
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (!text.empty())
            return true;
    }
    return false;
}

bool ReadLog(std::istream& in, const std::string& source, LogContents& log, std::string& error) {
    log = LogContents{};
    Reading reading{log, {}};
    bool started = false;
    std::string line;
    for (int number = 0; ReadLogLine(in, line, number);) {
        const bool complete = !in.eof();
        // A last row without its line end may be cut inside a value ("7.0" of "7.02"): never read.
        if (started && !complete)
            break;
        if (line[0] == '#') {
            ReadComment(reading, line, started);
            continue;
        }
        // A log for a spreadsheet of a comma-decimal locale is read as its own spelling.
        if (!started)
            reading.locale = CsvLocaleOfHeader(line);
        const std::string own = ReadCsvLineOfLocale(line, reading.locale);
        if (!started && !StartLog(reading, own)) {
            error = fmt::format("{}:{}: expected the header row \"time,...\" of an acidcom log", source, number);
            return false;
        }
        const bool header = !started && log.format == LogFormat::Csv;
        started = true;
        const std::string problem = header ? "" : ReadRow(reading, own);
        if (!problem.empty() && complete)
            log.warnings.push_back(fmt::format("{}:{}: skipped: {}", source, number, problem));
    }
    if (!started)
        error = source + ": no header row \"time,...\": not an acidcom CSV log";
    return started;
}

bool ReadLogFile(const std::string& path, LogContents& log, std::string& error, int* openErrno) {
    errno = 0;
    std::ifstream in(FilePath(path));
    const int reason = in ? 0 : errno != 0 ? errno : ENOENT;
    if (openErrno)
        *openErrno = reason;
    if (reason != 0) {
        error = fmt::format("cannot open {}: {}", path, std::strerror(reason));
        return false;
    }
    if (!ReadLog(in, path, log, error))
        return false;
    std::ifstream sidecar(FilePath(SidecarPath(path)));
    ReadMetadataLines(sidecar, log.metadata);
    return true;
}
