// SPDX-License-Identifier: MIT
// One whole reading, EAD on any channel number, through the platform that the
// input scripts (see fuzz_platform.h). The reading must end; the line that
// the line input made must hold at most 10 bytes, all of 32 to 127, and be what the
// delivered bytes make by the meter's line editing; the line must end at its
// CR or in the first pass past the time limit; only the command and bells may
// go out; the text cut out of the line must be the channel's, by a model of
// its own; the result must be what EAD's rule makes of the cut line; the port
// must be closed unless the device refused to close. A line that goes down
// (the device fails, or a transmit queue that never drains) ends the line
// input at once and gives no value, and the whole reading ends within the time
// limit plus a transmit stall's allowance, beyond the clock's own jumps.
#include "fuzz_platform.h"
#include "ph_driver.h"
#include "quoted_bytes.h"
#include "serial_line.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t ReplyLimit = 10;
constexpr uint32_t TimeLimitMs = 1000;
// What a reading may take beyond its limit to give up on a stalled line.
constexpr uint64_t StallAllowanceMs = 50;

ShortText capturedLine;
LineEnd capturedEnd = LineEnd::NotOpen;
int readLineCalls = 0;
// Where the line input began in the record: bytes delivered and clock readings
// before it belong to the clearing of the line before the query.
size_t deliveredBeforeInput = 0;
size_t ticksBeforeInput = 0;

// What the meter's line editing makes of the bytes taken from the port.
struct EditedLine {
    size_t Delivered = 0; // bytes the line input took
    std::string Line;
    bool EndedByCr = false;
    size_t Bells = 0; // backspaces and cancels that came while the line was empty
    bool BytesAfterCr = false;
};

EditedLine Edit(const std::string& delivered) {
    EditedLine edited;
    edited.Delivered = delivered.size();
    for (const char byte : delivered) {
        const auto code = static_cast<unsigned char>(byte);
        if (edited.EndedByCr) {
            edited.BytesAfterCr = true;
        } else if (code == 13) {
            edited.EndedByCr = true;
        } else if (code == 8 || code == 24) {
            if (edited.Line.empty())
                ++edited.Bells;
            else if (code == 8)
                edited.Line.pop_back();
            else
                edited.Line.clear();
        } else if (code >= 32 && code <= 127 && edited.Line.size() < ReplyLimit) {
            edited.Line += byte;
        }
    }
    return edited;
}

[[noreturn]] void Fail(const std::string& what, int16_t channel) {
    const fuzz_platform::Record& record = fuzz_platform::Recorded();
    std::fprintf(
        stderr,
        "finding: %s\n  channel %d, bytes delivered %s, line %s, bytes sent %s, %zu clock readings from %u to %u\n",
        what.c_str(), channel, Quoted(record.Delivered).c_str(), Quoted(View(capturedLine)).c_str(),
        Quoted(record.Transmitted).c_str(), record.Ticks.size(), record.Ticks.empty() ? 0u : record.Ticks.front(),
        record.Ticks.empty() ? 0u : record.Ticks.back());
    std::abort();
}

// EAD's rule: the cut text converted, a value beyond the double range or no
// number at all giving NoValue; a line cut while it still came in gives none.
double ReadingOf(int16_t channel, const ShortText& line, LineEnd end) {
    long double value = 0;
    if (end != LineEnd::Cut && ParseNumber(CutReply(channel, line), value) && std::fabs(value) <= DBL_MAX)
        return static_cast<double>(value);
    return NoValue;
}

// The text that each channel converts, written from the channel table apart
// from the driver's code: positions count from 1, and a cut past the end of
// the line gives what is there.
std::string ModelCut(int16_t channel, const std::string& line) {
    const auto cut = [&line](size_t from, size_t count) {
        return from > line.size() ? std::string() : line.substr(from - 1, count);
    };
    switch (channel) {
    case 0: {
        const size_t point = line.find('.') == std::string::npos ? 0 : line.find('.') + 1;
        return point > 4 ? cut(point - 2, 5) : line;
    }
    case 1:
        return cut(5, 4);
    case 2:
        return cut(5, 2);
    default:
        return line;
    }
}

void CheckLine(int16_t channel, const EditedLine& expected) {
    if (readLineCalls != 1)
        Fail("ReadReply called " + std::to_string(readLineCalls) + " times", channel);
    if (capturedLine.Length > ReplyLimit)
        Fail("line longer than 10 bytes", channel);
    for (const char byte : View(capturedLine))
        if (static_cast<unsigned char>(byte) < 32 || static_cast<unsigned char>(byte) > 127)
            Fail("line holds a byte outside 32 to 127", channel);
    // A line that went down before its CR leaves nothing: a fragment is no reply.
    const bool cutOff = fuzz_platform::Recorded().WentDown && !expected.EndedByCr;
    if (View(capturedLine) != (cutOff ? std::string() : expected.Line))
        Fail("line is not what the delivered bytes make: expected " + Quoted(cutOff ? "" : expected.Line), channel);
    if (expected.BytesAfterCr)
        Fail("bytes read after the CR", channel);
    // Only a line still coming in at the limit is cut: one that bytes came to, without a CR.
    if (capturedEnd == LineEnd::Cut && (expected.EndedByCr || expected.Delivered == 0))
        Fail("line cut though it ended or nothing came", channel);
}

void CheckTimeLimit(int16_t channel, const EditedLine& expected) {
    const fuzz_platform::Record& record = fuzz_platform::Recorded();
    const std::vector<uint32_t> ticks(record.Ticks.begin() + static_cast<long>(ticksBeforeInput), record.Ticks.end());
    if (!record.Opened) {
        if (record.Ticks.size() != 1 || !record.Delivered.empty())
            Fail("a reading on a port that did not open polled it", channel);
        return;
    }
    if (record.WentDown) {
        // Down in the command's transmission: the line input starts and stops at once.
        if (record.TicksAfterDown > 1)
            Fail("line input went on after the line went down", channel);
    } else if (ticks.size() < 2) {
        Fail("no polling pass", channel);
    }
    // Stray bytes before the query are waited out for a bounded time first.
    const uint64_t strayMs = ticksBeforeInput > 0 ? StrayLineMs + 1 : 0;
    if (record.EndMs - record.StartMs > TimeLimitMs + 1 + StallAllowanceMs + strayMs + record.JumpedMs)
        Fail("reading took " + std::to_string(record.EndMs - record.StartMs) + " ms", channel);
    if (record.WentDown)
        return;
    // The tick count may wrap; the unsigned difference is the time since the start.
    for (size_t pass = 1; pass + 1 < ticks.size(); ++pass)
        if (ticks[pass] - ticks[0] > TimeLimitMs)
            Fail("line went on after a pass past the time limit", channel);
    if (!expected.EndedByCr && ticks.back() - ticks[0] <= TimeLimitMs)
        Fail("line ended before its CR and before the time limit", channel);
}

// The command's bytes (some lost to errors) and then only bells.
void CheckSent(int16_t channel, const EditedLine& expected) {
    const std::string& sent = fuzz_platform::Recorded().Transmitted;
    const size_t bellsFrom = sent.find('\a');
    const std::string commandPart = sent.substr(0, bellsFrom);
    const std::string command = channel == 0 ? "?RD pH\r" : channel == 1 ? "?RD mV\r" : channel == 2 ? "?RD t\r" : "";
    size_t at = 0;
    for (const char byte : commandPart) {
        at = command.find(byte, at);
        if (at == std::string::npos)
            Fail("sent bytes that are not the channel's command in order", channel);
        ++at;
    }
    if (bellsFrom != std::string::npos) {
        const std::string bells = sent.substr(bellsFrom);
        if (bells.find_first_not_of('\a') != std::string::npos)
            Fail("sent something other than bells after the first bell", channel);
        if (bells.size() > expected.Bells)
            Fail("sent more bells than backspaces and cancels on an empty line", channel);
    }
}

} // namespace

// The line input as the reading calls it, its line kept for the checks; the
// harness is linked with --wrap for ReadReply's symbol.
extern "C" LineResult __real__Z9ReadReplyhR9ShortTexthb(uint8_t port, ShortText& line, uint8_t maxLength, bool queried);
extern "C" LineResult __wrap__Z9ReadReplyhR9ShortTexthb(uint8_t port, ShortText& line, uint8_t maxLength,
                                                        bool queried) {
    deliveredBeforeInput = fuzz_platform::Recorded().Delivered.size();
    ticksBeforeInput = fuzz_platform::Recorded().Ticks.size();
    const LineResult result = __real__Z9ReadReplyhR9ShortTexthb(port, line, maxLength, queried);
    capturedLine = line;
    capturedEnd = result.End;
    ++readLineCalls;
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (PortEntry& entry : PortTable)
        entry = ClosedPort;
    // Each input is one reading on its own: no earlier one left a reply owed.
    for (OwedReply& owed : RepliesOwed)
        owed = OwedReply{};
    capturedLine = ShortText{};
    capturedEnd = LineEnd::NotOpen;
    readLineCalls = 0;
    deliveredBeforeInput = ticksBeforeInput = 0;
    const int16_t channel = fuzz_platform::Start(data, size);

    const double reading = EAD(channel);

    const fuzz_platform::Record& record = fuzz_platform::Recorded();
    const EditedLine expected = Edit(record.Delivered.substr(deliveredBeforeInput));
    CheckLine(channel, expected);
    CheckTimeLimit(channel, expected);
    CheckSent(channel, expected);
    const std::string cut(View(CutReply(channel, capturedLine)));
    const std::string modelled = ModelCut(channel, std::string(View(capturedLine)));
    if (cut != modelled)
        Fail("the driver cut " + Quoted(cut) + " out of the line, not " + Quoted(modelled), channel);
    const double wanted = ReadingOf(channel, capturedLine, capturedEnd);
    if (std::memcmp(&reading, &wanted, sizeof reading) != 0) {
        char values[80];
        std::snprintf(values, sizeof values, "EAD gave %.17g, the cut line makes %.17g", reading, wanted);
        Fail(values, channel);
    }
    if (record.Open && !record.CloseRefused)
        Fail("reading left the port open", channel);
    if (PortTable[MeterPort - 1].Opened != record.Open)
        Fail(record.Open ? "port table says closed, device still open" : "port table says open, device closed",
             channel);
    return 0;
}
