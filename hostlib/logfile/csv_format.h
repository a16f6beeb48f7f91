// A log as CSV: one header row, "time,ph,mv,celsius,note", then one row per
// reading; a spreadsheet reads it as it is, and may save it back quoted.
#pragma once

#include "log_schema.h"

#include <string>
#include <vector>

// "time,KEY...,note\n" for the keys of the columns.
std::string WriteCsvHeader(const std::vector<std::string>& keys);

// "TIME,VALUE...,NOTE\n", each value as the meter sent it; a column without value is empty.
std::string WriteCsvRow(const LogRow& row);

// A field quoted as CSV needs it: when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);

// Splits one CSV line into its fields; quoted fields may hold commas and "".
std::vector<std::string> SplitCsvLine(const std::string& line);

// The keys of the columns of a header row, time and note left out, and
// the field of the note (-1 when there is none). False when the line is
// no header row of a log.
bool ReadCsvHeader(const std::string& line, std::vector<std::string>& keys, int& noteField);

// The time text, values (NaN for an empty cell), their decimals as written
// and note of a row of a log of that many columns; empty, or why the line is
// no such row.
std::string ReadCsvRow(const std::string& line, size_t columns, int noteField, std::string& timeText,
                       std::vector<double>& values, std::vector<int>& decimals, std::string& note);
