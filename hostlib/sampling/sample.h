// SPDX-License-Identifier: MIT
// One reading of the chosen channels, with the time it was taken.
#pragma once

#include "driver_loader.h"
#include "libacidcom.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A channel as the outputs show it.
struct Column {
    const Driver* driver;
    int channel;
    std::string name;     // the driver's NEAD name in UTF-8: "pH", "mV", "°C"
    std::string quantity; // what it measures: "pH", "Potential", "Temperature"
    std::string key;      // its name in files: "ph", "mv", "celsius"; "com1_ph" beside another meter
};

struct Sample {
    std::chrono::system_clock::time_point time; // when the first reading began
    std::vector<double> values;                 // one per column; ACIDCOM_NO_VALUE when none
    std::vector<int> decimals;                  // as the meter sent each value; -1 without value, or not known
    std::vector<long long> ms;                  // how long the reading of each column took
    std::vector<acidcom_reading> readings;      // with their status, for a driver that was let go; else value only
};

// The readings of each driver that ran out of time, and the looks that asked
// its meter outside the driver: the meter may still send the reply. The
// driver itself never takes a late reply to its own queries for a value, but
// a look's query is not its own.
struct LateReplies {
    std::map<const Driver*, std::chrono::steady_clock::time_point> timedOut; // when the last such reading began
};

// The columns of the channels, named by the driver; beside other meters,
// each key starts with the driver's port ("com1_ph").
std::vector<Column> DescribeChannels(const Driver& driver, const std::vector<int>& channels, bool besideOthers = false);

// Watches the line in the pause after a reading of the column that ran out
// of time (it took readingMs); true when nothing came there either: the meter
// is silent.
using SettleWatch = std::function<bool(const Column& column, const acidcom_reading& reading, long long readingMs)>;

// One reading of the column: through the companion library, with its
// status, for a driver that was let go (waiting up to one reading's time
// limit for a port that another reader holds); else through the driver's EAD.
acidcom_reading ReadColumn(const Column& column);

// The decimals the meter sent the reading's value with, by the driver's cut
// of its reply; -1 without value, or for a driver read through its EAD,
// which hands over the double alone.
int ReadingDecimals(const Column& column, const acidcom_reading& reading);

// Reads every column once through ReadColumn; blocks for up to about a
// second per channel. After a reading of a driver that ran out of time (or
// a look that asked its meter), waits one more time limit of the driver
// before its next query, so that a late reply arrives while the port is
// closed and dies there; with a watch, spends that time in it, and asks a
// meter that stays silent there no more: its other columns get no value.
Sample TakeSample(const std::vector<Column>& columns, LateReplies& replies, const SettleWatch& watch = nullptr);

// A query that went to the meter outside the driver (a second look for a
// hint) ends now: its reply may still come, as a late reply to the driver's
// would.
void ExpectLateReply(LateReplies& replies, const Driver& driver);

bool HasValue(double value);

// The decimals of the sample's value in that column; -1 when not known.
int DecimalsOf(const Sample& sample, size_t column);

// The index of the first column without a value, or -1.
int FirstMissing(const Sample& sample);

// The same among the columns of meter, the columns of the sample.
int FirstMissingOf(const std::vector<Column>& columns, const Sample& sample, const Driver& meter);

