// SPDX-License-Identifier: MIT
// The samples of one meter or several as a log holds them: the columns and
// their keys, the rows with their notes, and the metadata of the meters.
#pragma once

#include "log_metadata.h"
#include "log_schema.h"
#include "sample.h"

#include <chrono>
#include <string>
#include <vector>

// The columns of the channels of each meter, in the order of the file;
// beside another meter, each key starts with its meter's port ("com1_ph").
std::vector<Column> LogColumns(const std::vector<const Driver*>& meters, const std::vector<int>& channels);

// The keys of the columns, in their order.
std::vector<std::string> ColumnKeys(const std::vector<Column>& columns);

// The row of a sample: NaN for no value, the decimals of each value, and its
// note (restarted: the first row that a run adds to a log).
LogRow LogRowOf(const Sample& sample, bool restarted);

// The metadata of a log of the meters that starts now. Without a title or a
// description, the drivers' own, one after the other.
MetadataEntries LogMetadata(const std::vector<const Driver*>& meters, const std::string& title,
                            const std::string& description, long long intervalMs,
                            std::chrono::system_clock::time_point now);
