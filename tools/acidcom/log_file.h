// Reads back a CSV log as `acidcom log` writes it, for plotting.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

struct LogTable {
    std::map<std::string, std::string> metadata; // the "# key: value" lines
    std::vector<std::string> names;              // the columns between "time" and "note", by unit: "pH", "mV"
    std::vector<std::string> timeTexts;          // the time column as written
    std::vector<double> times;                   // seconds since the epoch
    std::vector<std::vector<double>> columns;    // per name; NaN where no value
};

// Parses a log; source names it in messages ("run.csv:7: ..."). A last line
// without its line end, as a run cut short may leave, is dropped when it is
// incomplete. Returns false and sets error on anything else it cannot read.
bool ParseLogTable(std::istream& in, const std::string& source, LogTable& table, std::string& error);

// Adds the "key: value" lines of the sidecar beside the log at logPath, when
// there is one, to the metadata that the log itself does not give.
void ReadSidecar(const std::string& logPath, LogTable& table);

// Splits one CSV line into its fields; quoted fields may hold commas and "".
std::vector<std::string> SplitCsvLine(const std::string& line);
