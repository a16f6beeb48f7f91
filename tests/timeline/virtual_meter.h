// SPDX-License-Identifier: MIT
// A meter on the fake platform that answers the queries it is sent, each
// after a lateness of its own, with a value of its own, so that a reading's
// value tells which query it answered; and a host that reads it at given
// pauses. Over the fake's virtual time: a second of it costs a few
// milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace timeline {

// How the meter takes its queries.
enum class MeterKind {
    OneAtATime, // a query waits until the meter has answered the one before
    OwnTimer,   // each query is answered on a timer of its own, whatever came before
};

// The kind's name: "OneAtATime" or "OwnTimer".
const char* NameOf(MeterKind kind);
void PrintTo(MeterKind kind, std::ostream* out);

// What the meter does with one query.
struct QueryPlan {
    uint32_t latenessMs; // from the query (or, one at a time, from the reply before) to the reply
    uint32_t splitGapMs; // when not 0: the reply's first two bytes, then the rest this much later
    bool strayAfter;     // a stray line follows the reply
};

// A query as the meter took it.
struct Query {
    int16_t channel;
    uint32_t sentTick;  // when its CR went out
    uint32_t replyTick; // when the whole reply had arrived
    double value;       // what the reply says
};

struct VirtualMeter {
    MeterKind kind;
    std::function<QueryPlan(int index)> plan; // by the query's index, from 0
    std::vector<Query> queries;
    uint32_t busyUntil = 0;
};

// Puts the meter on the fake's COM2. The meter must outlive the readings.
void AttachMeter(VirtualMeter& meter);

// The reply line that the meter sends for query number index of the channel,
// and the value that the driver reads from it.
std::string ReplyOf(int16_t channel, int index);
double ValueOf(int16_t channel, int index);

// One reading of the host: the pause before it and the channel.
struct HostReading {
    uint32_t pauseMs;
    int16_t channel;
};

// What one reading gave, and the query it sent (-1: none).
struct Outcome {
    double value;
    int query;
};

// Takes the reading through EAD after the pause (the fake clock moving 1 ms
// at each look).
Outcome Read(VirtualMeter& meter, const HostReading& reading);

// Whether the reading gave a value that is not its own query's.
bool GaveAnotherValue(const VirtualMeter& meter, const Outcome& outcome);

// Whether the reading gave what its channel's cut makes of the reply to a
// query sent before its own.
bool IsAnEarlierQuerysReply(const VirtualMeter& meter, const Outcome& outcome);

// How late the meter's reply to the query came, from the query.
uint32_t LatenessOf(const VirtualMeter& meter, int query);

// Replies later than this after their query are more than the driver
// handles: the owed reply's time, less the fake clock's steps within a reading.
constexpr uint32_t HandledLatenessMs = 1990;

// Whether the replies to every query up to this one came within what the
// driver handles.
bool HandledUpTo(const VirtualMeter& meter, int query);

// Whether outcomes[i] must be its query's value: its reply came whole within
// the time limit, as did the reply of the reading before it, and no reply so
// far came later than the driver handles.
bool MustGiveValue(const VirtualMeter& meter, const std::vector<Outcome>& outcomes, size_t i);

} // namespace timeline
