// SPDX-License-Identifier: MIT
// A log as CSV: one header row, "time,ph,mv,celsius,note", then one row per
// reading; a spreadsheet reads it as it is, and may save it back quoted. For
// a spreadsheet in a comma-decimal locale (French, German), which splits a
// CSV on ';' and reads "7,02", the same lines may be spelled so.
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
std::vector<std::string> SplitCsvLine(const std::string& line, char separator = ',');

// How a CSV log spells its lines: fields separated by ',' with a decimal
// point, or by ';' with a decimal comma ("2026-12-22T06:37:33Z;7,02;-123").
enum class CsvLocale { Point, Comma };

// Lines of a log, each ended by its line end, in the spelling of the
// locale: with Comma, the fields separated by ';' and the point of each field
// but the time a comma; with Point, the lines as they are.
std::string SpellCsvLines(const std::string& lines, CsvLocale locale);

// The spelling of a log by its header row: Comma for "time;ph;...".
CsvLocale CsvLocaleOfHeader(const std::string& header);

// A line of a log spelled in the locale, spelled back as the log's own.
std::string ReadCsvLineOfLocale(const std::string& line, CsvLocale locale);

// The keys of the columns of a header row, time and note left out, and
// the field of the note (-1 when there is none). False when the line is
// no header row of a log.
bool ReadCsvHeader(const std::string& line, std::vector<std::string>& keys, int& noteField);

// The time text, values (NaN for an empty cell), their decimals as written
// and note of a row of a log of that many columns; empty, or why the line is
// no such row.
std::string ReadCsvRow(const std::string& line, size_t columns, int noteField, std::string& timeText,
                       std::vector<double>& values, std::vector<int>& decimals, std::string& note);
