// One reading of the chosen channels, with the time it was taken.
#pragma once

#include "driver_loader.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

constexpr double NoValue = -777.0;

// A channel as the outputs show it.
struct Column {
    int channel;
    std::string name;     // the driver's NEAD name in UTF-8: "pH", "mV", "°C"
    std::string quantity; // what it measures: "pH", "Potential", "Temperature"
};

struct Sample {
    std::chrono::system_clock::time_point time; // when the first reading began
    std::vector<double> values;                 // one per column; NoValue when none
    std::vector<long long> ms;                  // how long the reading of each column took
};

// What a unit measures: "Potential" for "mV", "Temperature" for "°C"; the unit
// itself when it is not one of the meter's.
std::string QuantityOfUnit(std::string_view unit);

// The columns of the channels, named by the driver.
std::vector<Column> DescribeChannels(const Driver& driver, const std::vector<int>& channels);

// Reads every column once through the driver's EAD; blocks for up to about a
// second per channel.
Sample TakeSample(const Driver& driver, const std::vector<Column>& columns);

bool HasValue(double value);

// The index of the first column without a value, or -1.
int FirstMissing(const Sample& sample);

// Local time in ISO 8601 with milliseconds and the offset from UTC:
// "2025-03-14T09:26:53.589+01:00".
std::string IsoTimestamp(std::chrono::system_clock::time_point time);

// Seconds since the epoch of such a timestamp (a "Z" or an offset is
// required); false when the text is not one.
bool ParseIsoTimestamp(std::string_view text, double& seconds);
