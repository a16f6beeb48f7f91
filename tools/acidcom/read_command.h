// One reading of each chosen channel, printed; also the first half of `demo`.
#pragma once

#include "command_line.h"
#include "no_value.h"
#include "sample.h"

#include <optional>
#include <string>
#include <vector>

// The three channels of the meter, in the order the outputs show them.
extern const std::vector<int> AllChannels;

// The reading as read prints it in the format: text, or CSV or JSON as a log.
std::string ReadingText(const std::vector<Column>& columns, const Sample& sample, OutputFormat format);

// Reads the columns once and prints them to stdout in the format. A value
// read while a late reply may have come is not shown: it may be another
// channel's. When a column gives no value, says on stderr, after command,
// what the device shows. Returns ExitOk, or ExitFailure when a column gave no
// value or the output could not be written.
int ReadChannels(const std::vector<Column>& columns, OutputFormat format, const std::string& command);

// The lines that ReportNoValue prints for the hint, naming the columns of
// meter (of every meter, when null) without a value.
std::string NoValueLines(const std::vector<Column>& columns, const Sample& sample, const std::string& command,
                         const NoValueHint& hint, const Driver* meter = nullptr);

// "acidcom read: no value for pH, mV: <what the device shows>" on stderr,
// and a warning when the meter answers late, as then a value may be the
// reply to the query before it. askMeter: as for ExplainNoValue; looked: the
// hint of a look already taken at the first column without a value, in
// place of a new one. True when the meter was found to answer late.
bool ReportNoValue(const std::vector<Column>& columns, const Sample& sample, const std::string& command, bool askMeter,
                   const std::optional<NoValueHint>& looked = std::nullopt);
