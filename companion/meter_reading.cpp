// SPDX-License-Identifier: MIT
#include "meter_reading.h"

#include "api_arguments.h"
#include "comm.h"
#include "device_url.h"
#include "driver_loader.h"
#include "no_value.h"
#include "pause.h"
#include "ph_driver.h"
#include "port_device.h"
#include "port_map.h"
#include "reading_status.h"
#include "turn_queue.h"
#include "turn_signal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

namespace {

// How long the device that a name reaches is taken as known.
constexpr int64_t SameDeviceLookMs = 1000;

// How often a reading asks again for a device that another reader holds.
constexpr auto BusyRetry = std::chrono::milliseconds(5);

// Under the turns' lock: the devices, never destroyed, and the ports' choices.
std::deque<MeterDevice>& Devices = *new std::deque<MeterDevice>;
std::string PortChoices[PortLimit];

// The companion's causes are the host library's, in the same order.
static_assert(static_cast<int>(NoValueCause::PortUnknown) == ACIDCOM_CAUSE_PORT_UNKNOWN);
static_assert(static_cast<int>(NoValueCause::ServerTelnet) == ACIDCOM_CAUSE_SERVER_TELNET);
static_assert(static_cast<int>(NoValueCause::BadName) == ACIDCOM_CAUSE_BAD_NAME);
static_assert(static_cast<int>(NoValueCause::NameLookupSlow) == ACIDCOM_CAUSE_NAME_LOOKUP_SLOW);
static_assert(static_cast<int>(NoValueCause::ServerRaw) == ACIDCOM_CAUSE_SERVER_RAW);
static_assert(static_cast<int>(NoValueCause::Fine) == ACIDCOM_CAUSE_FINE);

// The record of that name, made at the first ask; under the turns' lock.
MeterDevice& RecordOf(const char* name) {
    for (MeterDevice& device : Devices)
        if (device.name == name)
            return device;
    return Devices.emplace_back(name);
}

bool Cancelled(const DeviceCall& call) { return call.cancels && call.cancels->load() != call.cancelsAtStart; }

// Runs work(lane) with the call's turn, the lane pointed at the device and
// holding its late-reply state. Returns why it did not run, or ACIDCOM_VALUE.
template <typename Work> acidcom_status WithTurn(const DeviceCall& call, Work work) {
    if (Cancelled(call))
        return ACIDCOM_CANCELLED;
    MeterDevice& turns = TurnsOf(*call.device);
    TurnClaim claim{&turns, call.port > 0 ? call.port : AnyLane, call.owner};
    switch (TakeTurn(claim, call.waitMs)) {
    case TurnEnd::TimedOut:
        return ACIDCOM_TIMED_OUT;
    case TurnEnd::Cancelled:
        return ACIDCOM_CANCELLED;
    case TurnEnd::Taken:
        break;
    }
    const int lane = claim.lane;
    // A port call's diagnosis names where its device came from: a choice or the map.
    comm::SetCommDevice(lane, call.laneDevice);
    RepliesOwed[lane - 1] = turns.owed;
    work(lane);
    turns.owed = RepliesOwed[lane - 1];
    GiveTurn(claim);
    return ACIDCOM_VALUE;
}

// Opens the device for the readings of a turn. Another program that reads
// the device (acidcom log, another host) holds it only for its reading: this
// one waits for it, within the time limit of one reading; a driver library
// of this process takes the same turn and is never waited for here.
// Returns OpenMeterPort's result.
int16_t OpenForReadings(const DeviceCall& call, int lane) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadTimeoutMs);
    for (;;) {
        const int16_t opened = OpenMeterPort(static_cast<uint8_t>(lane));
        if (opened != comm::OpenBusy || std::chrono::steady_clock::now() >= end || Cancelled(call))
            return opened;
        PauseFor(BusyRetry);
    }
}

acidcom_meter_reading ReadOnce(const DeviceCall& call, int lane, int32_t channel, int16_t opened) {
    acidcom_meter_reading result{sizeof result, ACIDCOM_FAILED, NoValue, 0, 0, 0, channel, {}, -1};
    ReadingReport report{};
    report.OpenResult = opened;
    result.value = QueryMeter(static_cast<uint8_t>(lane), static_cast<int16_t>(channel), report);
    result.status = StatusOf(report, result.value, comm::LooksLikeDeviceUrl(call.device->name.c_str()));
    if (result.status == ACIDCOM_BUSY)
        result.holder = PortHolder(call.device->name.c_str());
    result.late_dropped = report.Line.DiscardedLate ? 1 : 0;
    std::memcpy(result.reply, report.Reply.Chars, report.Reply.Length);
    // Of the very text that gave the value.
    if (result.value != NoValue)
        result.decimals = ReplyDecimals(static_cast<int16_t>(channel), report.Reply);
    return result;
}

// After a reading that ran out of time with nothing of its own, its reply
// may still come: the line is watched for one time limit, without a query.
bool WatchedAfter(const acidcom_meter_reading* reading) {
    return reading && (reading->status == ACIDCOM_NO_REPLY || reading->status == ACIDCOM_LATE_DROPPED);
}

NoValueHint Explain(const DeviceCall& call, int lane, int channel, const acidcom_meter_reading* reading,
                    int32_t watchLimitMs) {
    Driver driver;
    driver.path = "libacidcom";
    driver.port = lane;
    driver.deviceByName = call.port == 0;
    const long long readingMs = reading ? reading->elapsed_ms : 0;
    // No reading, or one with a value: the look asks whether the meter is well.
    if (!reading || reading->status == ACIDCOM_VALUE || reading->status == ACIDCOM_VALUE_UNENDED)
        return LookAtMeter(driver, channel, watchLimitMs);
    if (WatchedAfter(reading)) {
        const NoValueHint hint = WatchAfterTimeout(driver, channel, readingMs, watchLimitMs);
        // The late reply came in the watch: the next reading owes it nothing.
        if (hint.cause == NoValueCause::Late)
            SettleOwedReply(static_cast<uint8_t>(lane));
        return hint;
    }
    return ExplainNoValue(driver, channel, readingMs, readingMs, true, watchLimitMs);
}

void Fill(const NoValueHint& hint, acidcom_meter_diagnosis& out) {
    out.cause = static_cast<int32_t>(hint.cause);
    CopyText(out.device, sizeof out.device, hint.device);
    CopyText(out.reply, sizeof out.reply, hint.reply);
    out.reply_bytes = hint.replyBytes;
    out.late = hint.late ? 1 : 0;
    for (const Holder& holder : hint.holders) {
        if (out.holder_count == ACIDCOM_HOLDER_LIMIT)
            break;
        out.holders[out.holder_count] = static_cast<int64_t>(holder.pid);
        CopyText(out.holder_names[out.holder_count], sizeof out.holder_names[0], holder.name);
        ++out.holder_count;
    }
    CopyText(out.reason, sizeof out.reason, hint.text);
}

} // namespace

MeterDevice& DeviceNamed(const char* name) {
    const int64_t nowMs = TurnClockMs();
    LockTurns();
    MeterDevice& named = RecordOf(name);
    const bool lookUp = named.sameSinceMs < 0 || nowMs - named.sameSinceMs >= SameDeviceLookMs;
    UnlockTurns();
    if (!lookUp)
        return named;
    DeviceIdentity identity{};
    const char* reached = ReachedDevice(name, identity); // a system call, outside the lock
    LockTurns();
    named.same.store(std::strcmp(reached, name) == 0 ? &named : &RecordOf(reached));
    named.sameSinceMs = nowMs;
    UnlockTurns();
    return named;
}

acidcom_status ReadOnDevice(const DeviceCall& call, const int32_t* channels, int count, acidcom_meter_reading* out) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        out[i] = acidcom_meter_reading{sizeof out[i], ACIDCOM_CANCELLED, NoValue, 0, 0, 0, channels[i], {}, -1};
    acidcom_status first = ACIDCOM_VALUE;
    const acidcom_status turn = WithTurn(call, [&](int lane) {
        // The channels in one open: one connection to a device server.
        const int16_t opened = OpenForReadings(call, lane);
        for (int i = 0; i < count && !(i > 0 && Cancelled(call)); ++i) {
            out[i] = ReadOnce(call, lane, channels[i], opened);
            if (first == ACIDCOM_VALUE && out[i].status != ACIDCOM_VALUE && out[i].status != ACIDCOM_VALUE_UNENDED)
                first = static_cast<acidcom_status>(out[i].status);
        }
        ClosePort(static_cast<uint8_t>(lane));
    });
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    for (int i = 0; i < count; ++i) {
        if (turn != ACIDCOM_VALUE)
            out[i].status = turn;
        out[i].elapsed_ms = static_cast<uint32_t>(elapsed.count());
    }
    return turn != ACIDCOM_VALUE ? turn : first;
}

acidcom_status DiagnoseOnDevice(const DeviceCall& call, int channel, const acidcom_meter_reading* reading,
                                acidcom_meter_diagnosis& out) {
    out = acidcom_meter_diagnosis{};
    out.size = sizeof out;
    out.channel = channel;
    if (channel < 0 || channel > 2) {
        Fill(NoSuchChannel(channel, call.device->name), out);
        out.status = ACIDCOM_VALUE;
        return ACIDCOM_VALUE;
    }
    const auto start = std::chrono::steady_clock::now();
    out.status = WithTurn(call, [&](int lane) {
        // The call's timeout bounds the look's watch of the line too, with what the turn left of it.
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const int32_t left = call.waitMs < 0 ? -1 : static_cast<int32_t>(std::max<int64_t>(0, call.waitMs - waited));
        Fill(Explain(call, lane, channel, reading, left), out);
    });
    if (out.status != ACIDCOM_VALUE)
        CopyText(out.device, sizeof out.device, call.device->name);
    return static_cast<acidcom_status>(out.status);
}

std::string PortDeviceName(int port, bool* chosen) {
    if (!PortInRange(port))
        return {};
    LockTurns();
    std::string device = PortChoices[port - 1];
    UnlockTurns();
    if (chosen)
        *chosen = !device.empty();
    return device.empty() ? comm::MappedDeviceOfPort(port) : device;
}

void ChoosePortDevice(int port, const char* device) {
    LockTurns();
    PortChoices[port - 1] = device ? device : "";
    UnlockTurns();
}
