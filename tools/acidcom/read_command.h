// One reading of each chosen channel, printed; also the first half of `demo`.
#pragma once

#include "command_line.h"
#include "sample.h"

#include <cstdio>
#include <string>
#include <vector>

// The three channels of the meter, in the order the outputs show them.
extern const std::vector<int> AllChannels;

// Reads the columns once and prints them to out in the format. When a column
// gives no value, says on stderr, after command, what the device shows.
// Returns ExitOk, or ExitFailure when a column gave no value.
int ReadChannels(const Driver& driver, const std::vector<Column>& columns, OutputFormat format,
                 const std::string& command, std::FILE* out);

// "acidcom read: no value for pH, mV: <what the device shows>" on stderr.
void ReportNoValue(const Driver& driver, const std::vector<Column>& columns, const Sample& sample,
                   const std::string& command);
