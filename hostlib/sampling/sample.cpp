// SPDX-License-Identifier: MIT
#include "sample.h"

#include "companion_loader.h"

#include "log_schema.h"
#include "pause.h"
#include "ph_driver.h"
#include "serial_line.h"

#include <set>

namespace {

using Steady = std::chrono::steady_clock;

// The wait after a reading that ran out of time.
constexpr int SettleMs = ReadTimeoutMs;

} // namespace

// The columns keep the order of channels, and each holds the driver's address, so the driver must
// outlive them. TakeSample also tells meters apart by that address.
std::vector<Column> DescribeChannels(const Driver& driver, const std::vector<int>& channels, bool besideOthers) {
    const std::string keyPrefix = besideOthers ? MeterPrefix(driver.port) : "";
    std::vector<Column> columns;
    for (int channel : channels) {
        std::string name = ChannelName(driver, channel);
        columns.push_back({&driver, channel, name, QuantityOfUnit(name), keyPrefix + ChannelKey(channel)});
    }
    return columns;
}

acidcom_reading ReadColumn(const Column& column) {
    acidcom_reading reading{};
    // The companion waits, within the limit, for another reader that holds the port.
    if (column.driver->letGo) {
        column.driver->companion->read(column.driver->port, column.channel, &reading);
        return reading;
    }
    // EAD hands over only the value, so the other fields of the reading stay zero and say nothing
    // about its status.
    reading.value = column.driver->ead(static_cast<int16_t>(column.channel));
    return reading;
}

int ReadingDecimals(const Column& column, const acidcom_reading& reading) {
    // The reply text is filled only on the companion's path; without a value there is nothing to
    // count decimals in.
    if (!column.driver->letGo || !HasValue(reading.value))
        return -1;
    return ReplyDecimals(static_cast<int16_t>(column.channel), MakeShortText(reading.reply));
}

// The lists of the sample run parallel to columns, so each pass adds one entry to each list, also
// for a meter that is skipped. replies belongs to the caller and must be handed on from sample to
// sample, or a late reply of the previous one is not waited for; silent lasts for this sample
// only.
Sample TakeSample(const std::vector<Column>& columns, LateReplies& replies, const SettleWatch& watch) {
    using std::chrono::milliseconds;
    Sample sample{std::chrono::system_clock::now(), {}, {}, {}, {}};
    std::set<const Driver*> silent;
    for (const Column& column : columns) {
        // A meter silent through a reading and the watched pause after it is asked no more.
        if (silent.count(column.driver) != 0) {
            sample.values.push_back(ACIDCOM_NO_VALUE);
            sample.decimals.push_back(-1);
            sample.ms.push_back(0);
            sample.readings.push_back(acidcom_reading{ACIDCOM_NO_VALUE, ACIDCOM_NO_REPLY, {}, 0, 0, 0});
            continue;
        }
        const auto timedOut = replies.timedOut.find(column.driver);
        const bool watched = timedOut != replies.timedOut.end();
        // The stored time is when the late reading began, so its own time limit is added before
        // the settling time. With a limit of 1000 ms, a reading begun at 0 lets the next query go
        // out at 2000.
        if (watched)
            PauseUntil(timedOut->second + milliseconds(ReadTimeoutMs + SettleMs));
        // The clock starts after the pause; otherwise the wait would count as reading time and
        // could pass for another timeout.
        const auto start = Steady::now();
        if (sample.values.empty()) // a row is timed by its first reading
            sample.time = std::chrono::system_clock::now();
        const acidcom_reading reading = ReadColumn(column);
        const double value = reading.value;
        sample.readings.push_back(reading);
        const long long ms = std::chrono::duration_cast<milliseconds>(Steady::now() - start).count();
        sample.values.push_back(value);
        sample.decimals.push_back(ReadingDecimals(column, reading));
        sample.ms.push_back(ms);
        // Only a missing value that used up the limit may still have a reply under way. A quick
        // failure does not, so it clears an earlier mark just as a value does.
        if (!HasValue(value) && ms >= ReadTimeoutMs) {
            replies.timedOut[column.driver] = start;
            if (watch && watch(column, reading, ms))
                silent.insert(column.driver);
        } else if (watched) {
            replies.timedOut.erase(column.driver);
        }
    }
    return sample;
}

void ExpectLateReply(LateReplies& replies, const Driver& driver) {
    // TakeSample adds the reading limit and the settling time to the stored moment. Setting it
    // back by the limit leaves just the settling time, counted from now.
    replies.timedOut[&driver] = Steady::now() - std::chrono::milliseconds(ReadTimeoutMs);
}

// This is an exact comparison with the marker, so NaN counts as a value; code that turns missing
// values into NaN must ask before it does so.
bool HasValue(double value) { return value != ACIDCOM_NO_VALUE; }

int DecimalsOf(const Sample& sample, size_t column) {
    return column < sample.decimals.size() ? sample.decimals[column] : -1;
}

int FirstMissing(const Sample& sample) {
    for (size_t i = 0; i < sample.values.size(); ++i) {
        if (!HasValue(sample.values[i]))
            return static_cast<int>(i);
    }
    return -1;
}

// Needs a sample taken with these same columns, since one index serves both lists. Meters are
// compared by address.
int FirstMissingOf(const std::vector<Column>& columns, const Sample& sample, const Driver& meter) {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!HasValue(sample.values[i]) && columns[i].driver == &meter)
            return static_cast<int>(i);
    }
    return -1;
}

