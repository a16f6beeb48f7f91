// SPDX-License-Identifier: MIT
#include "settled_reading.h"

#include <algorithm>
#include <chrono>

// Repeats a reading of all channels, adds each value to its channel's history and judges that
// history, until every channel is settled, the time is up or pause returns false. The limit is
// checked only after a reading, so there is at least one, and one that settles late still counts
// as settled.
SettleProgress ReadUntilSettled(const ReadChannelsOnce& read, const std::vector<SettleCriterion>& criteria,
                                double timeoutSeconds, const SettlePause& pause) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<std::vector<TimedValue>> histories(criteria.size());
    SettleProgress progress;
    for (;;) {
        const auto began = Clock::now();
        const double seconds = std::chrono::duration<double>(began - start).count();
        const std::vector<double> values = read();
        progress.verdicts.clear();
        for (size_t i = 0; i < criteria.size(); ++i) {
            // The time is that of the reading's start, shared by all channels. A value that read
            // did not deliver counts as NaN.
            histories[i].push_back({seconds, i < values.size() ? values[i] : NAN});
            progress.verdicts.push_back(JudgeSettling(histories[i], criteria[i]));
            DropOldReadings(histories[i], criteria[i]);
        }
        progress.elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        progress.settled = std::all_of(progress.verdicts.begin(), progress.verdicts.end(),
                                       [](const SettleVerdict& verdict) { return verdict.settled; });
        progress.timedOut = !progress.settled && progress.elapsedSeconds >= timeoutSeconds;
        if (progress.settled || progress.timedOut)
            return progress;
        // Readings are spaced from start to start, so the time a reading took is taken off the
        // pause; a slow one leaves a pause of 0.
        const double next = std::chrono::duration<double>(began - start).count() + SettleReadingSeconds;
        if (!pause(progress, std::max(0.0, next - progress.elapsedSeconds)))
            return progress;
    }
}
