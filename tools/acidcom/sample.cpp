/*
 * Reads each column through its driver and marks values that may answer an earlier query. The
 * caller keeps a LateReplies across calls: it holds, per driver, the start of the last reading
 * that timed out, and TakeSample both consults and updates it. A sample's values, ms and late grow
 * together, one entry per column, so an index means the same column in each. DropLateValues blanks
 * the marked values afterwards.
 */
#include "sample.h"

#include "serial_line.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <thread>

#include <fmt/chrono.h>

namespace {

using Steady = std::chrono::steady_clock;

// The wait after a reading that ran out of time, and how long after its
// start a reply may still be on its way.
constexpr int SettleMs = ReadTimeoutMs;
constexpr int LateWindowMs = 3 * ReadTimeoutMs;

std::string KeyOfChannel(int channel) {
    static const char* const keys[] = {"ph", "mv", "celsius"};
    return channel >= 0 && channel <= 2 ? keys[channel] : "channel" + std::to_string(channel);
}

} // namespace

std::string QuantityOfUnit(std::string_view unit) {
    if (unit == "mV")
        return "Potential";
    // The literal is in two pieces because C is a hex digit and would be read as part of the
    // escape before it.
    if (unit == "\xC2\xB0"
                "C")
        return "Temperature";
    return std::string(unit);
}

std::vector<Column> DescribeChannels(const Driver& driver, const std::vector<int>& channels,
                                     const std::string& keyPrefix) {
    std::vector<Column> columns;
    for (int channel : channels) {
        std::string name = ChannelName(driver, channel);
        columns.push_back({&driver, channel, name, QuantityOfUnit(name), keyPrefix + KeyOfChannel(channel)});
    }
    return columns;
}

Sample TakeSample(const std::vector<Column>& columns, LateReplies& replies, const SettleWatch& watch) {
    using std::chrono::milliseconds;
    Sample sample{std::chrono::system_clock::now(), {}, {}, {}};
    std::set<const Driver*> silent;
    for (const Column& column : columns) {
        // A meter silent through a reading and the watched pause after it is asked no more.
        if (silent.count(column.driver) != 0) {
            sample.values.push_back(NoValue);
            sample.ms.push_back(0);
            sample.late.push_back(false);
            continue;
        }
        const auto timedOut = replies.timedOut.find(column.driver);
        const bool watched = timedOut != replies.timedOut.end();
        // With T for ReadTimeoutMs, a reading that began at 0 and timed out holds the next one
        // back until 2T, giving the stray reply time to arrive. A value whose reading starts
        // before 3T is still marked late; from 3T on it counts, and the entry is erased unless
        // this reading times out too.
        if (watched)
            std::this_thread::sleep_until(timedOut->second + milliseconds(ReadTimeoutMs + SettleMs));
        const auto start = Steady::now();
        if (sample.values.empty()) // a row is timed by its first reading
            sample.time = std::chrono::system_clock::now();
        const double value = column.driver->ead(static_cast<int16_t>(column.channel));
        const long long ms = std::chrono::duration_cast<milliseconds>(Steady::now() - start).count();
        sample.values.push_back(value);
        sample.ms.push_back(ms);
        sample.late.push_back(watched && HasValue(value) && start - timedOut->second < milliseconds(LateWindowMs));
        if (!HasValue(value) && ms >= ReadTimeoutMs) {
            replies.timedOut[column.driver] = start;
            if (watch && watch(column, ms))
                silent.insert(column.driver);
        } else if (watched && start - timedOut->second >= milliseconds(LateWindowMs))
            replies.timedOut.erase(column.driver);
    }
    return sample;
}

void ExpectLateReply(LateReplies& replies, const Driver& driver) {
    // Backdated by one timeout, as if a reading had just run out: the next reading from this
    // driver waits until one timeout from now, and values count as late for two.
    replies.timedOut[&driver] = Steady::now() - std::chrono::milliseconds(ReadTimeoutMs);
}

void DropLateValues(Sample& sample) {
    for (size_t i = 0; i < sample.values.size(); ++i) {
        if (sample.late[i])
            sample.values[i] = NoValue;
    }
}

// An exact comparison with the marker, so a NaN would count as a value.
bool HasValue(double value) { return value != NoValue; }

int FirstMissing(const Sample& sample) {
    for (size_t i = 0; i < sample.values.size(); ++i) {
        if (!HasValue(sample.values[i]))
            return static_cast<int>(i);
    }
    return -1;
}

bool AnyLate(const Sample& sample) {
    for (bool late : sample.late) {
        if (late)
            return true;
    }
    return false;
}

std::string IsoTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Division truncates towards zero, so a time before 1970 needs one second less: -1 ms gives
    // second -1 and 999 ms, not a negative fraction.
    const time_t seconds = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}", utc, ms - static_cast<long long>(seconds) * 1000);
}
