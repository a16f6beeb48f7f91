// SPDX-License-Identifier: MIT
// How a device waits for its line until a line input's deadline: when a
// status check may wait in the system, when the deadline falls, and how the
// time left is cut into waits, in nanosecond slices (ppoll) or whole
// milliseconds (Win32 read timeouts). Pure: no clock is read and no device
// touched, so each rule is tested by a table.
#pragma once

#include <cstdint>

namespace comm {

// The last call that the serial unit made on a device before a status check.
enum class LastCall : uint8_t {
    Other,    // opening, settings, or a cleared deadline
    Flush,    // FlushComm
    Deadline, // SetCommDeadline
    Check,    // GetCommError
    Read,     // ReadComm
    Transmit, // TransmitCommChar
};

// A look that found nothing to read stands for a flush of the receive queue
// that follows it at once, within this long (a fifth of a byte's time at
// 9600 baud): what comes after the look is what would come after the flush.
constexpr int64_t DrainedForNs = 200'000;

// Whether a status check that finds nothing to read may wait for input. Only
// while a line input's deadline is set, and only when nothing moved since the
// last check or the deadline: the check right after a byte was taken or handed
// over comes before a bell, an echo or the next byte of a text, which must not
// wait for the meter.
bool CheckMayWait(bool deadlineSet, LastCall last);

// The time on a clock of nanoseconds, now at nowNs, at which a millisecond
// tick count cut from that clock (tick = ns / 1 ms, modulo 2^32) first reads
// more than limitMs after startTick. Never before nowNs when that moment has
// passed already.
int64_t EndOfLimitNs(int64_t nowNs, uint32_t startTick, uint32_t limitMs);

// How long to wait of remainingNs in one system call: the kernel lets a long
// timeout run late by a thousandth of it (a fifth of a percent for a thread of
// lower priority), so a long wait stops short and the rest follows in a
// second, short one that the kernel keeps to within its timer slack.
int64_t WaitSliceNs(int64_t remainingNs);

// For waits in whole milliseconds that end a little after they were due, and
// later still when they are long: a long wait ends this long before the
// deadline, so that its slack cannot carry it past; the short wait after it
// then ends on the deadline.
constexpr uint32_t WaitTailMs = 2;

// The last wait, rounded up to whole milliseconds, may end at most this long
// after the deadline; when it would end later, the rest is looked for again
// and again instead (less than a millisecond of polling).
constexpr uint32_t MaxWaitLateUs = 500;

// Milliseconds that the next wait in whole milliseconds takes, given the
// microseconds left until the deadline: at most sliceMs, so that the line is
// looked at between waits. 0 means: do not wait, look again at once.
uint32_t NextWaitMs(uint64_t leftUs, uint32_t sliceMs);

} // namespace comm
