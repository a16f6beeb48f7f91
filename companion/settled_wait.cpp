// SPDX-License-Identifier: MIT
#include "settled_wait.h"

#include "pause.h"
#include "settled_reading.h"

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The channel's default criterion, with the rate and window given where they are 0 or more.
SettleCriterion CriterionOf(int channel, double delta, double window_s) {
    SettleCriterion criterion = channel >= 0 && channel <= 2 ? DefaultSettling[channel] : SettleCriterion{};
    criterion.ratePerMin = delta < 0 ? criterion.ratePerMin : delta;
    criterion.windowSeconds = window_s < 0 ? criterion.windowSeconds : window_s;
    return criterion;
}

// How often a pause between readings looks whether the wait was stopped.
constexpr auto StopLook = std::chrono::milliseconds(10);

} // namespace

const char* SettleProblem(int channel, double delta, double window_s, double timeout_s) {
    return CriterionProblem(CriterionOf(channel, delta, window_s), timeout_s);
}

int WaitUntilSettled(int channel, double delta, double window_s, double timeout_s, const ReadOne& read,
                     const WaitStopped& stopped, SettledWait& out) {
    out = SettledWait{};
    const SettleCriterion criterion = CriterionOf(channel, delta, window_s);
    // A wait that could never end, or never settle in time, is refused before the meter is asked.
    if (CriterionProblem(criterion, timeout_s) != nullptr)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    double value = -777.0;
    out.status = read(value);
    const bool readable = out.status != ACIDCOM_BAD_PORT && out.status != ACIDCOM_BAD_CHANNEL &&
                          out.status != ACIDCOM_CANCELLED && out.status != ACIDCOM_TIMED_OUT &&
                          out.status != ACIDCOM_BAD_ARGUMENT;
    bool first = true;
    const ReadChannelsOnce readOnce = [&]() {
        if (!std::exchange(first, false))
            out.status = read(value);
        out.value = value;
        const bool valued = out.status == ACIDCOM_VALUE || out.status == ACIDCOM_VALUE_UNENDED;
        return std::vector<double>{valued ? value : NAN};
    };
    // A meter that gives nothing at first is not settling: nothing to wait for.
    bool firstPause = true;
    bool wasStopped = false;
    const SettlePause pause = [&](const SettleProgress& progress, double seconds) {
        if (std::exchange(firstPause, false) && std::isnan(progress.verdicts[0].value))
            return false;
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(seconds));
        while (!(wasStopped = stopped()) && std::chrono::steady_clock::now() < until)
            PauseFor(std::min<std::chrono::steady_clock::duration>(StopLook, until - std::chrono::steady_clock::now()));
        return !wasStopped;
    };
    SettleProgress progress;
    if (readable)
        progress = ReadUntilSettled(readOnce, {criterion}, timeout_s, pause);
    out.value = readable ? out.value : -777.0;
    out.settled = progress.settled;
    if (progress.settled)
        out.value = progress.verdicts[0].value;
    out.drift = progress.verdicts.empty() ? NAN : progress.verdicts[0].drift;
    // The first reading's time too: a silent meter's wait took its limit.
    out.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (wasStopped)
        out.status = ACIDCOM_CANCELLED;
    return progress.settled ? 0 : progress.timedOut && !wasStopped ? 1 : -1;
}
