// SPDX-License-Identifier: MIT
// The late-reply rule's invariant over many timings at once: a meter whose
// every query is answered after a lateness that the input draws (0 to 2.5
// time limits), with stray lines after replies and replies that come in two
// parts, read by a host at pauses and on channels that the input draws. A
// reading must never give another query's value while every reply came within
// what the driver handles, and a reading whose reply came whole in time after
// a reading whose reply did too must give its value.
//
// An input, every field optional (missing bytes read as 0):
//   byte 0          the meter: even, one query at a time; odd, each on its own timer
//   bytes 1-36      12 queries, 3 bytes each: the lateness in 10 ms steps; a
//                   split gap in 10 ms steps (0: none); 1 in bit 0 for a
//                   stray line after the reply
//   the rest        one byte per reading, at most 12: the pause before it in
//                   25 ms steps (low 6 bits), and the channel (high 2 bits; 3
//                   is a channel without a query)
#include "comm_fake.h"
#include "ph_driver.h"
#include "quoted_bytes.h"
#include "serial_line.h"
#include "virtual_meter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t QueryCount = 12;
constexpr size_t ReadingLimit = 12;

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t At(size_t i) const { return i < size ? data[i] : 0; }
};

[[noreturn]] void Fail(const std::string& what, const timeline::VirtualMeter& meter,
                       const std::vector<timeline::Outcome>& outcomes) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const int query = outcomes[i].query;
        std::fprintf(stderr, "  reading %zu: query %d, lateness %u ms, gave %g\n", i, query,
                     query < 0 ? 0u : timeline::LatenessOf(meter, query), outcomes[i].value);
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Input input{data, size};
    fake::Reset();
    for (PortEntry& entry : PortTable)
        entry = ClosedPort;
    for (OwedReply& owed : RepliesOwed)
        owed = OwedReply{};
    std::vector<timeline::QueryPlan> plans;
    for (size_t i = 0; i < QueryCount; ++i) {
        const size_t at = 1 + 3 * i;
        plans.push_back({input.At(at) * 10u, input.At(at + 1) * 10u, (input.At(at + 2) & 1) != 0});
    }
    timeline::VirtualMeter meter{
        (input.At(0) & 1) != 0 ? timeline::MeterKind::OwnTimer : timeline::MeterKind::OneAtATime,
        [&plans](int index) {
            return static_cast<size_t>(index) < plans.size() ? plans[static_cast<size_t>(index)]
                                                             : timeline::QueryPlan{0, 0, false};
        },
        {}};
    timeline::AttachMeter(meter);

    std::vector<timeline::Outcome> outcomes;
    const size_t first = 1 + 3 * QueryCount;
    for (size_t i = 0; i < ReadingLimit && first + i < size; ++i) {
        const uint8_t byte = data[first + i];
        const auto channel = static_cast<int16_t>(byte >> 6);
        outcomes.push_back(timeline::Read(meter, {(byte & 0x3Fu) * 25u, channel}));
        const timeline::Outcome& outcome = outcomes.back();
        if (outcome.query < 0)
            continue; // a channel without a query converts whatever line comes
        if (timeline::HandledUpTo(meter, outcome.query) && timeline::GaveAnotherValue(meter, outcome))
            Fail("reading " + std::to_string(i) + " gave another query's value", meter, outcomes);
        if (timeline::MustGiveValue(meter, outcomes, i) && outcome.value == NoValue)
            Fail("reading " + std::to_string(i) + " lost its prompt reply", meter, outcomes);
    }
    if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed())
        Fail("the fake platform was misused", meter, outcomes);
    fake::AttachMeter(nullptr);
    return 0;
}
