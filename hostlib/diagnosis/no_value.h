// Why a reading gave no value, found by looking at the device behind the
// driver's port and, when the device is fine, by asking the meter once more
// through the platform's own port.
#pragma once

#include "driver_loader.h"

#include <string>

struct NoValueHint {
    std::string text;    // a sentence or two: the device, what is wrong with it, what to do
    bool late = false;   // the meter answers, but after the driver stopped waiting
    bool silent = false; // nothing at all came in the look after a reading that ran out of time
};

// Looks at the device of the driver's port (on a device server, at the
// connection), then, when it opens and askMeter is true, sends the channel's
// query once more and watches the line, a late reply to the driver's query
// included, for up to ReadTimeoutMs after a last reading that waited in vain,
// else ProbeWaitMs. readingMs is how long the reading without value took,
// lastReadingMs the reading just before the hint. With askMeter false it
// never waits.
NoValueHint ExplainNoValue(const Driver& driver, int channel, long long readingMs, long long lastReadingMs,
                           bool askMeter);

// Looks at the device after a reading of the channel that ran out of time
// (it took readingMs) and watches the line, without a query of its own, for
// one time limit: a late reply to the reading comes then, and ends in the
// look rather than in the next reading. Says what came; silent when nothing
// did.
NoValueHint WatchAfterTimeout(const Driver& driver, int channel, long long readingMs);

// How long the second look waits for the meter after a reading that ended on
// a line: a late meter's next reply takes as long again.
constexpr int ProbeWaitMs = 2000;
