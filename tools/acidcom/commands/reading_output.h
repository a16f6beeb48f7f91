// SPDX-License-Identifier: MIT
// One reading of each chosen channel, printed, and why a column gave no
// value: `read`, the first half of `demo`, and what the other commands say
// of a reading without value.
#pragma once

#include "command_line.h"
#include "no_value_lines.h"
#include "sample.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// The three channels of the meter, in the order the outputs show them.
extern const std::vector<int> AllChannels;

// Reads the columns once and prints them to stdout in the format. A value
// read while a late reply may have come is not shown: it may be another
// channel's. When a column gives no value, says on stderr, after command,
// what the device shows. Returns ExitOk, or ExitFailure when a column gave no
// value or the output could not be written.
int ReadChannels(const std::vector<Column>& columns, OutputFormat format, const std::string& command);

// What acidcom adds to the plain reason of a cause: the commands and options
// that help there.
extern const std::span<const Remedy> Remedies;

// "acidcom read: no value for pH, mV: <what the device shows>" on stderr,
// and a warning when the meter answers late, as then a value may be the
// reply to the query before it. askMeter: as for ExplainNoValue; looked: the
// hint of a look already taken at the first column without a value, in
// place of a new one. True when the meter was found to answer late.
bool ReportNoValue(const std::vector<Column>& columns, const Sample& sample, const std::string& command, bool askMeter,
                   const std::optional<NoValueHint>& looked = std::nullopt);
