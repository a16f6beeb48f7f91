// SPDX-License-Identifier: MIT
#include "virtual_meter.h"

#include "comm_fake.h"
#include "ph_driver.h"

#include <cmath>
#include <cstdio>

namespace timeline {

// Plays a meter on the fake platform and judges which query a reading's value belongs to.
// AttachMeter routes each line the host sends to Answer, which schedules the reply bytes and
// records the query. Read takes one reading through EAD and notes the query it caused; the checks
// below it work from those records. A query's position in meter.queries is the key to its plan,
// reply and value, so entries must keep their order and none may be removed.
const char* NameOf(MeterKind kind) { return kind == MeterKind::OneAtATime ? "OneAtATime" : "OwnTimer"; }

void PrintTo(MeterKind kind, std::ostream* out) { *out << NameOf(kind); }

namespace {

// The channel of a query line, or -1.
int16_t ChannelOf(const std::string& line) {
    if (line == "?RD pH")
        return 0;
    if (line == "?RD mV")
        return 1;
    if (line == "?RD t")
        return 2;
    return -1;
}

void Answer(VirtualMeter& meter, const std::string& line, uint32_t tick) {
    const int16_t channel = ChannelOf(line);
    // Other lines get no reply and use up no index.
    if (channel < 0)
        return;
    const int index = static_cast<int>(meter.queries.size());
    const QueryPlan plan = meter.plan(index);
    // The signed difference survives the wrap of the tick count: busyUntil 5 at tick 0xFFFFFFFB
    // gives 10, so the meter is still busy.
    const bool waits = meter.kind == MeterKind::OneAtATime && static_cast<int32_t>(meter.busyUntil - tick) > 0;
    // The tick of the last part. With busyUntil 1500, a query at 1200, lateness 300 and gap 50,
    // OneAtATime gives 1850 and OwnTimer 1550; the first two bytes come 50 earlier.
    const uint32_t replyTick = (waits ? meter.busyUntil : tick) + plan.latenessMs + plan.splitGapMs;
    const std::string reply = ReplyOf(channel, index);
    if (plan.splitGapMs > 0) {
        fake::Arrive(replyTick - plan.splitGapMs, reply.substr(0, 2));
        fake::Arrive(replyTick, reply.substr(2));
    } else {
        fake::Arrive(replyTick, reply);
    }
    // The stray line is not recorded as a query, and ValueOf never gives 99.99, so it cannot pass
    // for a query's value.
    if (plan.strayAfter)
        fake::Arrive(replyTick, "99.99\r");
    meter.busyUntil = replyTick;
    meter.queries.push_back({channel, tick, replyTick, ValueOf(channel, index)});
}

} // namespace

void AttachMeter(VirtualMeter& meter) {
    fake::AttachMeter([&meter](const std::string& line, uint32_t tick) { Answer(meter, line, tick); });
}

// Values no other query of any channel shares, and that no part of a reply
// can be mistaken for: pH 7.10 to 7.89, mV -100 to -179, and 10 to 89 °C.
std::string ReplyOf(int16_t channel, int index) {
    char reply[16];
    // Steps repeat every 80 queries: 3 and 83 both read 7.13 on channel 0. Values are therefore
    // distinct only among 80 queries in a row.
    const int step = index % 80;
    if (channel == 0)
        std::snprintf(reply, sizeof reply, "pH  7.%02d\r", 10 + step);
    else if (channel == 1)
        std::snprintf(reply, sizeof reply, "mV  %4d\r", -100 - step);
    else
        std::snprintf(reply, sizeof reply, "t = %2d C\r", 10 + step);
    return reply;
}

double ValueOf(int16_t channel, int index) {
    // Must stay in step with ReplyOf: step 5 is written there as 7.15 and computed here as 715 /
    // 100.0.
    const int step = index % 80;
    if (channel == 0)
        return (710 + step) / 100.0;
    return channel == 1 ? -100 - step : 10 + step;
}

Outcome Read(VirtualMeter& meter, const HostReading& reading) {
    fake::SetClock(fake::Now() + reading.pauseMs, 1);
    const size_t before = meter.queries.size();
    const double value = EAD(reading.channel);
    fake::ForgetCalls();
    // The old size is the index of the first query sent during EAD; an unchanged size means that
    // none was sent.
    return {value, meter.queries.size() > before ? static_cast<int>(before) : -1};
}

namespace {

// The driver rounds the decimal once to the extended format, then to a double.
bool SameValue(double a, double b) { return std::fabs(a - b) <= 1e-9; }

} // namespace

// A reading without a value is not a wrong one, but a value from a reading that sent no query
// always counts as another's.
bool GaveAnotherValue(const VirtualMeter& meter, const Outcome& outcome) {
    if (outcome.value == NoValue)
        return false;
    return outcome.query < 0 || !SameValue(outcome.value, meter.queries[static_cast<size_t>(outcome.query)].value);
}

bool IsAnEarlierQuerysReply(const VirtualMeter& meter, const Outcome& outcome) {
    if (outcome.query < 0)
        return false;
    const int16_t channel = meter.queries[static_cast<size_t>(outcome.query)].channel;
    for (int query = 0; query < outcome.query; ++query) {
        const std::string reply = ReplyOf(meter.queries[static_cast<size_t>(query)].channel, query);
        long double value = 0;
        // Each earlier reply, without its CR, goes through the cut of the reading's own channel,
        // because a late pH reply may be taken by an mV reading.
        if (ParseNumber(CutReply(channel, MakeShortText(reply.substr(0, reply.size() - 1))), value) &&
            SameValue(outcome.value, static_cast<double>(value)))
            return true;
    }
    return false;
}

uint32_t LatenessOf(const VirtualMeter& meter, int query) {
    const Query& asked = meter.queries[static_cast<size_t>(query)];
    // Includes any wait for a busy meter: sent at 1200 and answered at 1850 is 650, even if the
    // plan said 300. Unsigned subtraction stays right across a tick wrap.
    return asked.replyTick - asked.sentTick;
}

namespace {

// A whole reply well within the limit: the fake hands out a byte a tick.
constexpr uint32_t PromptMs = 950;

bool CamePromptly(const VirtualMeter& meter, int query) {
    // The plan is asked again here, so it must give the same answer for an index every time. A
    // split reply never counts as prompt, however short its gap.
    return query >= 0 && LatenessOf(meter, query) <= PromptMs && meter.plan(query).splitGapMs == 0;
}

} // namespace

bool HandledUpTo(const VirtualMeter& meter, int query) {
    for (int earlier = 0; earlier <= query; ++earlier)
        if (LatenessOf(meter, earlier) > HandledLatenessMs)
            return false;
    return true;
}

bool MustGiveValue(const VirtualMeter& meter, const std::vector<Outcome>& outcomes, size_t i) {
    const int own = outcomes[i].query;
    // An index of -1 fails CamePromptly, so nothing is demanded of a reading that sent no query,
    // nor of the one after it.
    if (!CamePromptly(meter, own) || (i > 0 && !CamePromptly(meter, outcomes[i - 1].query)))
        return false;
    return HandledUpTo(meter, own);
}

} // namespace timeline
