// SPDX-License-Identifier: MIT
// A value is its own query's answer whatever the meter's timing: meters late
// by up to twice the limit, answering one query at a time or each on its own
// timer, read by hosts back to back, on one channel, once a second and at
// irregular pauses, over the fake platform's virtual time.
#include "fake_fixture.h"
#include "ph_driver.h"
#include "virtual_meter.h"

#include <string>
#include <tuple>

namespace {

using timeline::HostReading;
using timeline::MeterKind;
using timeline::NameOf;
using timeline::Outcome;
using timeline::QueryPlan;
using timeline::VirtualMeter;

constexpr int Readings = 14;

// How late the meter answers query number i.
struct Lateness {
    const char* name;
    uint32_t (*ms)(int i);
    // The query from which on the meter is prompt for good; -1: never.
    int promptFrom;
};

const Lateness Latenesses[] = {
    {"Prompt500", [](int) { return 500u; }, 0},
    {"Late950", [](int) { return 950u; }, 0},
    {"Late1020", [](int) { return 1020u; }, -1},
    {"Late1050", [](int) { return 1050u; }, -1},
    {"Late1100", [](int) { return 1100u; }, -1},
    {"Late1250", [](int) { return 1250u; }, -1},
    {"Late1500", [](int) { return 1500u; }, -1},
    {"Late1900", [](int) { return 1900u; }, -1},
    {"Late2500", [](int) { return 2500u; }, -1},
    {"Alternating950And1050", [](int i) { return i % 2 == 0 ? 950u : 1050u; }, -1},
    {"Alternating990And1010", [](int i) { return i % 2 == 0 ? 990u : 1010u; }, -1},
    {"PromptThenLate", [](int i) { return i < 5 ? 10u : 1100u; }, -1},
    {"LateThenPrompt", [](int i) { return i < 5 ? 1100u : 10u; }, 5},
};

struct Host {
    const char* name;
    HostReading (*reading)(int i);
};

const Host Hosts[] = {
    {"BackToBack",
     [](int i) {
         return HostReading{0, static_cast<int16_t>(i % 3)};
     }},
    {"OneChannel",
     [](int) {
         return HostReading{0, 0};
     }},
    {"OnceASecond",
     [](int i) {
         return HostReading{1000, static_cast<int16_t>(i % 3)};
     }},
    {"IrregularPauses",
     [](int i) {
         return HostReading{i % 3 == 0 ? 1500u : i % 3 == 1 ? 0u : 3000u, static_cast<int16_t>(i % 3)};
     }},
};

using Row = std::tuple<Lateness, Host, MeterKind>;

class LateMeterTimeline : public FakePlatform, public ::testing::WithParamInterface<Row> {};

TEST_P(LateMeterTimeline, NoValueIsAnotherQuerysAndAPromptMeterLosesNothing) {
    const auto& [lateness, host, kind] = GetParam();
    VirtualMeter meter{kind, [&lateness = lateness](int i) { return QueryPlan{lateness.ms(i), 0, false}; }, {}};
    timeline::AttachMeter(meter);
    std::vector<Outcome> outcomes;
    for (int i = 0; i < Readings; ++i)
        outcomes.push_back(timeline::Read(meter, host.reading(i)));

    int backFrom = -1; // the first reading whose query came after the meter turned prompt
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& outcome = outcomes[i];
        if (backFrom < 0 && lateness.promptFrom >= 0 && outcome.query >= lateness.promptFrom)
            backFrom = static_cast<int>(i);
        if (timeline::HandledUpTo(meter, outcome.query)) {
            EXPECT_FALSE(timeline::GaveAnotherValue(meter, outcome))
                << "reading " << i << " (query " << outcome.query << ") gave " << outcome.value;
        } else if (timeline::GaveAnotherValue(meter, outcome)) {
            // Past what the driver handles, a reply may be read as a later query's own.
            EXPECT_TRUE(timeline::IsAnEarlierQuerysReply(meter, outcome))
                << "reading " << i << " gave " << outcome.value;
        }
        if (timeline::MustGiveValue(meter, outcomes, i)) {
            EXPECT_NE(outcome.value, NoValue) << "reading " << i << " lost its prompt reply";
        }
        // Back from lateness, the meter gives its values from the second reading on.
        if (backFrom >= 0 && static_cast<int>(i) > backFrom) {
            EXPECT_NE(outcome.value, NoValue) << "reading " << i << ", back from lateness";
        }
    }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    const auto& [lateness, host, kind] = info.param;
    return std::string(lateness.name) + "_" + host.name + "_" + NameOf(kind);
}

INSTANTIATE_TEST_SUITE_P(Meters, LateMeterTimeline,
                         ::testing::Combine(::testing::ValuesIn(Latenesses), ::testing::ValuesIn(Hosts),
                                            ::testing::Values(MeterKind::OneAtATime, MeterKind::OwnTimer)),
                         RowName);

void PrintTo(const Lateness& lateness, std::ostream* out) { *out << lateness.name; }
void PrintTo(const Host& host, std::ostream* out) { *out << host.name; }

} // namespace
