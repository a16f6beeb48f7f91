// The chemist's functions of the companion library: a settled reading and
// the equivalence points of a curve, by the host library's own rules.
#include "equivalence_points.h"
#include "libacidcom.h"
#include "pause.h"
#include "settled_reading.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

extern "C" {

// Returns 0 once settled, 1 on time-out and -1 for anything else, such as a refused port or
// channel. A negative delta or window_s keeps the channel's default, while 0 counts as a given
// value.
int acidcom_read_settled(int port, int channel, double delta, double window_s, double timeout_s,
                         acidcom_settled* result) {
    acidcom_settled settled{};
    acidcom_reading reading{};
    settled.value = -777.0;
    settled.status = acidcom_read(port, channel, &reading);
    // DefaultSettling may be indexed only after acidcom_read has accepted the channel. Other
    // failures, such as no reply, still go on to the loop.
    const bool readable = settled.status != ACIDCOM_BAD_PORT && settled.status != ACIDCOM_BAD_CHANNEL;
    SettleCriterion criterion = readable ? DefaultSettling[channel] : SettleCriterion{};
    criterion.delta = delta >= 0 ? delta : criterion.delta;
    criterion.windowSeconds = window_s >= 0 ? window_s : criterion.windowSeconds;
    bool first = true;
    // The first call hands over the reading already taken above, so the port is not asked twice at
    // the start; each later call reads anew.
    const ReadChannelsOnce read = [&]() {
        if (!std::exchange(first, false))
            settled.status = acidcom_read(port, channel, &reading);
        settled.value = reading.value;
        const bool value = settled.status == ACIDCOM_VALUE || settled.status == ACIDCOM_VALUE_UNENDED;
        return std::vector<double>{value ? reading.value : NAN};
    };
    // A meter that gives nothing at first is not settling: nothing to wait for.
    bool firstPause = true;
    // Only the first pause can give up. A value missing later does not end the wait here, as
    // firstPause is already spent.
    const SettlePause pause = [&](const SettleProgress& progress, double seconds) {
        if (std::exchange(firstPause, false) && std::isnan(progress.verdicts[0].value))
            return false;
        PauseFor(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
        return true;
    };
    SettleProgress progress;
    if (readable)
        progress = ReadUntilSettled(read, {criterion}, timeout_s, pause);
    settled.settled = progress.settled ? 1 : 0;
    settled.drift = progress.verdicts.empty() ? NAN : progress.verdicts[0].drift;
    settled.elapsed_s = progress.elapsedSeconds;
    if (result)
        *result = settled;
    return progress.settled ? 0 : progress.timedOut ? 1 : -1;
}

// Returns how many points were found, even beyond capacity: with 5 found and room for 3, it fills
// 3 and returns 5. NULL points gives the count alone.
int acidcom_equivalence_points(const double* volumes, const double* ph, size_t count, acidcom_equivalence_point* points,
                               size_t capacity, char* error, size_t error_size) {
    std::vector<EquivalencePoint> found;
    std::string problem;
    if (!volumes || !ph) {
        problem = "no readings: volumes and pH are NULL";
    } else if (FindEquivalencePoints({volumes, volumes + count}, {ph, ph + count}, found, problem)) {
        for (size_t i = 0; i < found.size() && i < capacity && points; ++i)
            points[i] = {found[i].volume, found[i].ph, found[i].slope};
        return static_cast<int>(found.size());
    }
    // Reached on failure only, so a success leaves the error buffer untouched. A size of 8 takes 7
    // characters and the NUL.
    if (error && error_size > 0) {
        const size_t length = std::min(problem.size(), error_size - 1);
        std::memcpy(error, problem.data(), length);
        error[length] = '\0';
    }
    return -1;
}

} // extern "C"
