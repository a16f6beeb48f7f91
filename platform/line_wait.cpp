// The waiting rules of the backends.
#include "line_wait.h"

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

} // namespace comm
