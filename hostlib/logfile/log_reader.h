// SPDX-License-Identifier: MIT
// Reads a log that acidcom wrote, in each of its forms: CSV with one header
// row (its metadata in LOG.meta beside it), CSV with "#" lines at the top
// (--comments, and the logs of earlier versions with the header
// "time,pH,mV,°C"), and JSON lines. A line it cannot read is skipped with a
// warning, so that one damaged row does not hide the others.
#pragma once

#include "log_schema.h"

#include <istream>
#include <map>
#include <string>
#include <vector>

struct LogColumn {
    std::string key;   // as the log names it: "ph", "com2_celsius", or "pH", "°C" in old logs
    std::string kind;  // "ph", "mv" or "celsius"; the key itself for a column of another name
    std::string unit;  // "pH", "mV", "°C", or the key
    std::string meter; // "COM2" in a log of two meters, else empty
};

struct LogContents {
    LogFormat format = LogFormat::Text;          // Csv or Json once read
    std::map<std::string, std::string> metadata; // the "#" lines, or LOG.meta
    std::vector<LogColumn> columns;              // the channels, without time and note
    std::vector<std::string> timeTexts;          // per row, as written
    std::vector<double> times;                   // per row, seconds since the epoch
    std::vector<std::vector<double>> values;     // per column and row; NaN where none, or late
    std::vector<std::vector<int>> decimals;      // per column and row: as written ("7.10": 2, "7": 0); -1 where none
    std::vector<std::string> notes;              // per row, as written
    std::vector<bool> restarted;                 // per row: the first row of a run appended later
    size_t lateRows = 0;                         // rows whose values were read while a late reply was due
    std::vector<std::string> warnings;           // "run.csv:7: skipped: ..." per line left out
};

// Reads the log; source names it in messages ("run.csv:7: ..."). A last line
// without its line end, as a run cut short leaves, is dropped silently.
// False, with error set, when the text is no log at all (no header row, no
// JSON object).
bool ReadLog(std::istream& in, const std::string& source, LogContents& log, std::string& error);

// The next line that holds anything, without its CR; line counts the lines
// read. Comments ("#") are given too.
bool ReadLogLine(std::istream& in, std::string& text, int& line);

// Reads the log in the file at path (UTF-8) with the metadata of its sidecar
// beside it, when there is one. False, with error, when the file cannot be
// opened (openErrno, when given, then holds the system's reason) or holds no
// log (openErrno 0).
bool ReadLogFile(const std::string& path, LogContents& log, std::string& error, int* openErrno = nullptr);
