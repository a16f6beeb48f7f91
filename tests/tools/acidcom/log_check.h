// SPDX-License-Identifier: MIT
// Reading back a CSV log in the tests, line by line, without the parser that
// `acidcom plot` uses, so that a fault shared by writer and reader shows.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct CheckedLog {
    std::vector<std::string> comments; // the "# ..." lines, in order
    std::string header;
    std::vector<std::vector<std::string>> rows; // fields of each row, the note last
    std::vector<double> times;                  // seconds since the epoch of each row
    bool endsWithLineEnd = false;
};

// Splits the text of a log of columns channel columns; adds a test failure
// for each line that is not a comment, the header or a complete row with a
// valid ISO 8601 time in UTC and a note.
CheckedLog CheckLog(const std::string& text, size_t columns);

// Waits until the file holds rows complete rows after its header.
bool WaitForRows(const std::string& path, size_t rows, std::chrono::milliseconds limit);
