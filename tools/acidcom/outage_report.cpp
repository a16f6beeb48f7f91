/*
 * Turns a stream of samples into messages about meters that stop and resume giving values, without
 * repeating itself at each row. Tell looks at each meter in every sample and passes it to
 * TellLacking or TellBack; outages_ remembers, per meter, when the outage began and the status and
 * cause last seen. A meter has an entry there exactly while it lacks a value.
 */
#include "outage_report.h"

#include "companion_hint.h"
#include "output_format.h"
#include "read_command.h"

#include <algorithm>

#include <fmt/core.h>

namespace {

using Clock = std::chrono::steady_clock;

// "12.5 s", or "1:02:03" from a minute on.
std::string AwayText(Clock::duration away) {
    const double seconds = std::chrono::duration<double>(away).count();
    return seconds < 60 ? fmt::format("{:.1f} s", seconds) : ElapsedText(away);
}

} // namespace

OutageReport::OutageReport(const std::vector<Column>& columns, const std::string& command)
    : columns_(columns), command_(command) {
    // One entry per meter, in the order of its first column, however many columns it has.
    for (const Column& column : columns) {
        if (std::find(meters_.begin(), meters_.end(), column.driver) == meters_.end())
            meters_.push_back(column.driver);
    }
}

std::string OutageReport::Tell(const Sample& sample, Clock::time_point began, const Looks& looks, bool askMeter,
                               std::vector<const Driver*>& late) {
    std::string lines;
    for (const Driver* meter : meters_) {
        const int first = FirstMissingOf(columns_, sample, *meter);
        if (first >= 0)
            lines += TellLacking(*meter, static_cast<size_t>(first), sample, began, looks, askMeter, late);
        else if (outages_.count(meter) != 0)
            lines += TellBack(*meter, began);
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
    // looks is searched by the address of the column, not by its content. A hint found there saves
    // the call of ExplainColumn.
    const auto look = looks.find(&columns_[first]);
    const NoValueHint hint = look != looks.end() ? look->second
                                                 : ExplainColumn(columns_[first], sample.readings[first],
                                                                 sample.ms[first], sample.ms.back(), askMeter);
    // Worked out before the entry is overwritten, since afterwards the old cause would be gone. A
    // new status with the same cause is stored but not told.
    const bool told = outage == outages_.end() || outage->second.cause != hint.cause;
    // A change of cause keeps the first start, so the time told at the end covers the whole
    // outage.
    outages_[&meter] = {outage == outages_.end() ? began : outage->second.since, status, hint.cause};
    if (!told)
        return {};
    if (hint.late)
        late.push_back(&meter);
    return NoValueLines(columns_, sample, command_, hint, &meter);
}

std::string OutageReport::TellBack(const Driver& meter, Clock::time_point began) {
    const std::string of = meters_.size() > 1 ? fmt::format(" of COM{}", meter.port) : "";
    // Counted between the starts of two samples: missing from 10 s and back at 22.5 s gives "12.5
    // s". The start is read before the entry is erased; the next loss then counts as new.
    const std::string line = fmt::format("{}: every channel{} gives a value again, after {} without\n", command_, of,
                                         AwayText(began - outages_[&meter].since));
    outages_.erase(&meter);
    return line;
}
