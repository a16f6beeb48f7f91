// SPDX-License-Identifier: MIT
#include "log_check.h"

#include "log_time.h"
#include "run_acidcom.h"
#include "sample.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <thread>

// Reads a CSV log back and waits for one to grow. CheckLog goes by position: leading "# " lines
// are comments, the next line is the header, and whatever follows must be a row. Its checks use
// EXPECT, so a bad row is reported and still stored, and the walk goes on to the rest.
CheckedLog CheckLog(const std::string& text, size_t columns) {
    CheckedLog log;
    log.endsWithLineEnd = !text.empty() && text.back() == '\n';
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})");
    for (const std::string& line : Lines(text)) {
        if (line.rfind("# ", 0) == 0 && log.header.empty()) {
            log.comments.push_back(line);
            continue;
        }
        if (log.header.empty()) {
            log.header = line;
            continue;
        }
        std::vector<std::string> fields;
        size_t start = 0;
        // Empty fields are kept, so "a,,b" gives three and fields[0] always exists. Quotes have no
        // meaning here: a comma inside a note would count as a separator.
        while (true) {
            const size_t comma = line.find(',', start);
            fields.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        EXPECT_EQ(fields.size(), columns + 2) << "row: " << line;
        EXPECT_TRUE(std::regex_match(fields[0], iso)) << "time: " << fields[0];
        double seconds = 0;
        EXPECT_TRUE(ReadLogTime(fields[0], seconds)) << fields[0];
        // The time is UTC: now, not hours away.
        EXPECT_NEAR(seconds, static_cast<double>(std::time(nullptr)), 60) << fields[0];
        log.times.push_back(seconds);
        log.rows.push_back(fields);
    }
    return log;
}

// Waits until the file holds rows complete rows after its header.
bool WaitForRows(const std::string& path, size_t rows, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadWholeFile(path);
        size_t lines = 0;
        for (const std::string& line : Lines(text))
            lines += line.rfind("#", 0) != 0;
        // The header is counted among the lines, hence rows + 1. Without a final line end the last
        // row may be half written, so the file is read again.
        if (!text.empty() && text.back() == '\n' && lines >= rows + 1)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
