// How samples are written: aligned text for people, CSV rows for files and
// spreadsheets, JSON for programs. Every text is UTF-8.
#pragma once

#include "sample.h"

#include <string>
#include <vector>

// The shortest text that reads back as the same double: "7.02", "-123".
std::string FormatNumber(double value);

// One line per column, for `read`: "Potential       -123 mV".
std::string TextBlock(const std::vector<Column>& columns, const Sample& sample);

// The values on one line: "pH 7.02  -123 mV  25 °C".
std::string TextValues(const std::vector<Column>& columns, const Sample& sample);

// "time,pH,mV,°C" and the matching row; a column without value is empty.
std::string CsvHeader(const std::vector<Column>& columns);
std::string CsvRow(const Sample& sample);

// A field quoted as CSV needs it: when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);

// {"time":"...","pH":7.02,"mV":-123,"°C":25}, null for a column without value.
std::string JsonObject(const std::vector<Column>& columns, const Sample& sample);

// text as a JSON string, quotes included.
std::string JsonString(const std::string& text);
