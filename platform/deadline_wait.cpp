// SPDX-License-Identifier: MIT
// The waiting rules of the devices.
#include "deadline_wait.h"

namespace comm {

namespace {

constexpr int64_t NsPerMs = 1'000'000;
// Of a wait: a safe share for the kernel's lateness, and its timer slack.
constexpr int64_t LatenessShare = 128;
constexpr int64_t SlackNs = 100'000;

} // namespace

bool CheckMayWait(bool deadlineSet, LastCall last) {
    return deadlineSet && (last == LastCall::Check || last == LastCall::Deadline);
}

int64_t EndOfLimitNs(int64_t nowNs, uint32_t startTick, uint32_t limitMs) {
    const uint32_t nowTick = static_cast<uint32_t>(nowNs / NsPerMs);
    const uint32_t endTick = startTick + limitMs + 1;
    // Ticks compare by their unsigned difference, as the line input does.
    const uint32_t elapsed = nowTick - startTick;
    if (elapsed > limitMs)
        return nowNs;
    return (nowNs / NsPerMs + static_cast<int64_t>(endTick - nowTick)) * NsPerMs;
}

int64_t WaitSliceNs(int64_t remainingNs) {
    if (remainingNs <= 0)
        return 0;
    const int64_t margin = remainingNs / LatenessShare + SlackNs;
    return remainingNs > 2 * margin ? remainingNs - margin : remainingNs;
}

uint32_t NextWaitMs(uint64_t leftUs, uint32_t sliceMs) {
    const uint64_t wholeMs = leftUs / 1000;
    const uint64_t partUs = leftUs % 1000;
    if (leftUs > (WaitTailMs + 1) * 1000)
        return static_cast<uint32_t>(wholeMs - WaitTailMs < sliceMs ? wholeMs - WaitTailMs : sliceMs);
    // The last wait: rounded up unless that ends too late, else the whole
    // milliseconds (possibly none) and the rest polled.
    const bool roundUp = partUs != 0 && 1000 - partUs <= MaxWaitLateUs;
    return static_cast<uint32_t>(wholeMs + (roundUp ? 1 : 0));
}

} // namespace comm
