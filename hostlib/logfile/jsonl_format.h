// SPDX-License-Identifier: MIT
// A log as JSON lines: one flat object per row, {"time": ..., "ph": 7.00,
// ..., "note": ""}, null for a column without value.
#pragma once

#include "log_schema.h"

#include <string>
#include <vector>

// The object of a row, without a line end.
std::string WriteJsonRow(const std::vector<std::string>& keys, const LogRow& row);

// text as a JSON string, quotes included.
std::string JsonString(const std::string& text);

// The keys of a row's object in order, time and note included; false when
// the line is no flat JSON object.
bool ReadJsonKeys(const std::string& line, std::vector<std::string>& keys);

// The time text, values (NaN for null or a key the row leaves out), their
// decimals as written (-1 where none) and note of a row whose columns have
// these keys; empty, or why the line is no such row.
std::string ReadJsonRow(const std::string& line, const std::vector<std::string>& keys, std::string& timeText,
                        std::vector<double>& values, std::vector<int>& decimals, std::string& note);
