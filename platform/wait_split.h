// How a status check inside a line input's deadline waits for a byte on a
// system whose waits take whole milliseconds (Win32 read timeouts), end a
// little after they were due, and end later still when they are long (the
// kernel's slack of about 0.1 % of a timeout).
#pragma once

#include <cstdint>

namespace comm {

// A long wait ends this long before the deadline, so that its slack cannot
// carry it past; the short wait after it then ends on the deadline.
constexpr uint32_t WaitTailMs = 2;

// The last wait, rounded up to whole milliseconds, may end at most this long
// after the deadline; when it would end later, the rest is looked for again
// and again instead (less than a millisecond of polling).
constexpr uint32_t MaxWaitLateUs = 500;

// Milliseconds that the next wait for a byte takes, given the microseconds
// left until the deadline: at most sliceMs, so that the line is looked at
// between waits. 0 means: do not wait, look again at once.
uint32_t NextWaitMs(uint64_t leftUs, uint32_t sliceMs);

} // namespace comm
