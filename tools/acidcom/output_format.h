// How samples are written: aligned text for people, CSV rows for files and
// spreadsheets, JSON for programs. Every text is UTF-8.
#pragma once

#include "sample.h"

#include <string>
#include <vector>

// The shortest text that reads back as the same double: "7.02", "-123".
std::string FormatNumber(double value);

// One line per column, for `read`, the values right-aligned in one column:
// "Potential        -123 mV", "Temperature  no value".
std::string TextBlock(const std::vector<Column>& columns, const Sample& sample);

// The values on one line, each after its unit: "pH 7.02  mV -123  °C 25",
// "pH --  mV --  °C --" without values.
std::string TextValues(const std::vector<Column>& columns, const Sample& sample);

// The note of a row: empty for a good one, else words separated by blanks:
// "restarted" (the first row a run adds to a log), "late" (a value was read
// while a late reply may have come), "nodata" (no column gave a value).
std::string RowNote(const Sample& sample, bool restarted);

// "time,ph,mv,celsius,note" and the matching row; a column without value is
// empty.
std::string CsvHeader(const std::vector<Column>& columns);
std::string CsvRow(const Sample& sample, const std::string& note);

// A field quoted as CSV needs it: when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);

// {"time": "...", "ph": 7.02, "mv": -123, "celsius": 25, "note": ""}, null
// for a column without value.
std::string JsonObject(const std::vector<Column>& columns, const Sample& sample, const std::string& note);

// text as a JSON string, quotes included.
std::string JsonString(const std::string& text);
