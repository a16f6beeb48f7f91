// SPDX-License-Identifier: MIT
#include "outage_report.h"

#include "column_hint.h"
#include "device_url.h"
#include "elapsed_text.h"
#include "local_time.h"
#include "text_encoding.h"

#include <algorithm>

#include <fmt/core.h>

namespace {

using Clock = std::chrono::steady_clock;

// "12.5 s", or "1:02:03" from a minute on.
std::string AwayText(Clock::duration away) {
    const double seconds = std::chrono::duration<double>(away).count();
    // 12.5 seconds gives "12.5 s"; 60 seconds and more go to ElapsedText.
    return seconds < 60 ? fmt::format("{:.1f} s", seconds) : ElapsedText(away);
}

// A meter's own name in the lines: "COM2 (/dev/ttyUSB0)".
std::string MeterName(const NoValueHint& hint) { return fmt::format("COM{} ({})", hint.port, Printable(hint.device)); }

// What a pulled adapter leaves of a local device: none, a dangling link, a
// node with nothing behind it, or a line that hung up.
bool DeviceGone(const NoValueHint& hint) {
    switch (hint.cause) {
    case NoValueCause::Missing:
    case NoValueCause::DanglingLink:
    case NoValueCause::NoHardware:
        return true;
    case NoValueCause::LineDown:
        // A device URL that hangs up has lost its connection, which does not show that an adapter
        // was pulled out.
        return !comm::LooksLikeDeviceUrl(hint.device.c_str());
    default:
        return false;
    }
}

bool GaveValue(const std::vector<Column>& columns, const Sample& sample, const Driver& meter) {
    // One value is enough here, whereas an outage ends only when no column of the meter lacks one.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].driver == &meter && HasValue(sample.values[i]))
            return true;
    }
    return false;
}

} // namespace

// Keeps references to the columns and the command and a view of the remedies, so all three must
// outlive the report.
OutageReport::OutageReport(const std::vector<Column>& columns, const std::string& command,
                           std::span<const Remedy> remedies)
    : columns_(columns), command_(command), remedies_(remedies) {
    // Each meter is taken once, at its first column, which fixes the order in which Tell goes
    // through them.
    for (const Column& column : columns) {
        if (std::find(meters_.begin(), meters_.end(), column.driver) == meters_.end())
            meters_.push_back(column.driver);
    }
}

// Compares each meter's columns with the outage remembered for it: a missing value starts or
// updates the outage, a complete row ends it. A meter without an outage and with all its values
// adds no line.
std::string OutageReport::Tell(const Sample& sample, Clock::time_point began, const Looks& looks, bool askMeter,
                               std::vector<const Driver*>& late) {
    std::string lines;
    for (const Driver* meter : meters_) {
        // Negative when the meter lacks nothing. Otherwise this first missing column stands for
        // the whole meter, and its reading gives the status and the cause.
        const int first = FirstMissingOf(columns_, sample, *meter);
        if (first >= 0)
            lines += TellLacking(*meter, static_cast<size_t>(first), sample, began, looks, askMeter, late);
        else if (outages_.count(meter) != 0)
            lines += TellBack(*meter, sample, began);
        // Done after the lines are made, so a meter's first value counts as an earlier answer only
        // from the next sample on.
        if (GaveValue(columns_, sample, *meter))
            answered_.insert(meter);
    }
    return lines;
}

std::string OutageReport::TellLacking(const Driver& meter, size_t first, const Sample& sample, Clock::time_point began,
                                      const Looks& looks, bool askMeter, std::vector<const Driver*>& late) {
    const acidcom_status status = sample.readings[first].status;
    const auto outage = outages_.find(&meter);
    // The status of a reading through the companion tells when the cause may have changed.
    if (outage != outages_.end() && outage->second.status == status)
        return {};
    // Looks are found by the address of the column, so they must point into the same vector that
    // this report refers to.
    const auto look = looks.find(&columns_[first]);
    const NoValueHint hint = look != looks.end() ? look->second
                                                 : ExplainColumn(columns_[first], sample.readings[first],
                                                                 sample.ms[first], sample.ms.back(), askMeter);
    const bool fresh = outage == outages_.end();
    // A copy, because the entry it comes from is overwritten below.
    const std::string wasUnplugged = fresh ? "" : outage->second.unplugged;
    // The start-up advice would not fit a meter that was there: its adapter was pulled out.
    const bool unplugged = DeviceGone(hint) && (!wasUnplugged.empty() || answered_.count(&meter) != 0);
    // Told once: another sign of the device gone is the same outage.
    const bool told = fresh || (outage->second.cause != hint.cause && !(unplugged && !wasUnplugged.empty()));
    // Stored even when nothing is told: without the new status, the next sample would look again.
    // The start time and the name first told as unplugged are kept through the whole outage.
    outages_[&meter] = {fresh ? began : outage->second.since, status, hint.cause,
                        unplugged && wasUnplugged.empty() ? MeterName(hint) : wasUnplugged};
    if (!told)
        return {};
    if (unplugged)
        return fmt::format("{}: {} unplugged at {}; the log goes on and writes rows without values until it is back\n",
                           command_, MeterName(hint), LocalClockText(sample.time));
    // Only a meter whose reason is told now is added, so the caller does not hear of it with every
    // sample.
    if (hint.late)
        late.push_back(&meter);
    return NoValueLines(columns_, sample, command_, hint, remedies_, &meter);
}

// Call it only for a meter with an entry in outages_, as Tell does: the lookup by [] would
// otherwise create an empty one.
std::string OutageReport::TellBack(const Driver& meter, const Sample& sample, Clock::time_point began) {
    const Outage& outage = outages_[&meter];
    // Measured from the start of the first sample that lacked a value to the start of the first
    // complete one: samples begun at 10.0 s and 22.5 s give "12.5 s".
    const std::string away = AwayText(began - outage.since);
    const std::string of = meters_.size() > 1 ? fmt::format(" of COM{}", meter.port) : "";
    const std::string line =
        outage.unplugged.empty()
            ? fmt::format("{}: every channel{} gives a value again, after {} without\n", command_, of, away)
            : fmt::format("{}: {} is back at {}: every channel gives a value again, after {} without\n", command_,
                          outage.unplugged, LocalClockText(sample.time), away);
    // The line is built before this because outage refers to the erased entry. The next gap then
    // counts as a new outage and is told again.
    outages_.erase(&meter);
    return line;
}
