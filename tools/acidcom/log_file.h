// The fields of a CSV line of a log, as `acidcom log` writes them and a
// spreadsheet saves them back.
#pragma once

#include <string>
#include <vector>

// Splits one CSV line into its fields; quoted fields may hold commas and "".
std::vector<std::string> SplitCsvLine(const std::string& line);
