// Why a reading gave no value, found by looking at the device behind the
// driver's port and, when the device is fine, by asking the meter once more.
#pragma once

#include "driver_loader.h"

#include <string>

struct NoValueHint {
    std::string text;  // a sentence or two: the device, what is wrong with it, what to do
    bool late = false; // the meter answers, but after the driver stopped waiting
};

// Looks at the device of the driver's port, then, when it opens and askMeter
// is true, sends the channel's query once more and watches the reply for up
// to ProbeWaitMs. readingMs is how long the reading without value took. With
// askMeter false it never waits.
NoValueHint ExplainNoValue(const Driver& driver, int channel, long long readingMs, bool askMeter);

// How long the second look waits for the meter: longer than the driver does,
// so that a late reply shows as late rather than as none.
constexpr int ProbeWaitMs = 2000;
