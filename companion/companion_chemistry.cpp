// The chemist's functions of the companion library: a settled reading and
// the equivalence points of a curve, by the host library's own rules.
#include "api_arguments.h"
#include "equivalence_points.h"
#include "libacidcom.h"
#include "pause.h"
#include "settled_reading.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace {

// The channel's default criterion, with the rate and window given where they are 0 or more.
SettleCriterion CriterionOf(int channel, double delta, double window_s) {
    SettleCriterion criterion = channel >= 0 && channel <= 2 ? DefaultSettling[channel] : SettleCriterion{};
    criterion.ratePerMin = delta < 0 ? criterion.ratePerMin : delta;
    criterion.windowSeconds = window_s < 0 ? criterion.windowSeconds : window_s;
    return criterion;
}

} // namespace

extern "C" {

const char* acidcom_settle_problem(int channel, double delta, double window_s, double timeout_s) {
    return CriterionProblem(CriterionOf(channel, delta, window_s), timeout_s);
}

int acidcom_read_settled(int port, int channel, double delta, double window_s, double timeout_s,
                         acidcom_settled* result) {
    acidcom_settled settled{};
    acidcom_reading reading{};
    settled.value = -777.0;
    settled.status = ACIDCOM_FAILED;
    const SettleCriterion criterion = CriterionOf(channel, delta, window_s);
    // A wait that could never end, or never settle in time, is refused before the meter is asked.
    if (CriterionProblem(criterion, timeout_s) != nullptr) {
        if (result)
            *result = settled;
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    settled.status = acidcom_read(port, channel, &reading);
    const bool readable = settled.status != ACIDCOM_BAD_PORT && settled.status != ACIDCOM_BAD_CHANNEL;
    bool first = true;
    const ReadChannelsOnce read = [&]() {
        if (!std::exchange(first, false))
            settled.status = acidcom_read(port, channel, &reading);
        settled.value = reading.value;
        const bool value = settled.status == ACIDCOM_VALUE || settled.status == ACIDCOM_VALUE_UNENDED;
        return std::vector<double>{value ? reading.value : NAN};
    };
    // A meter that gives nothing at first is not settling: nothing to wait for.
    bool firstPause = true;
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
    if (progress.settled)
        settled.value = progress.verdicts[0].value;
    settled.drift = progress.verdicts.empty() ? NAN : progress.verdicts[0].drift;
    // The first reading's time too: a silent meter's wait took its limit.
    settled.elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result)
        *result = settled;
    return progress.settled ? 0 : progress.timedOut ? 1 : -1;
}

int acidcom_equivalence_points_judged(const double* volumes, const double* ph, size_t count, double min_jump_ph,
                                      acidcom_equivalence_point* points, acidcom_jump* jumps, size_t capacity,
                                      char* error, size_t error_size) {
    std::vector<EquivalencePoint> found;
    std::string problem;
    if (!volumes || !ph) {
        problem = "no readings: volumes and pH are NULL";
    } else if (FindEquivalencePoints({volumes, volumes + count}, {ph, ph + count}, found, problem,
                                     min_jump_ph < 0 ? DefaultMinJumpPh : min_jump_ph)) {
        for (size_t i = 0; i < found.size() && i < capacity; ++i) {
            if (points)
                points[i] = {found[i].volume, found[i].ph, found[i].slope};
            if (jumps) {
                jumps[i] = {found[i].rise, found[i].uncertainty, found[i].weak.empty() ? 0 : 1, {}};
                CopyText(jumps[i].reason, sizeof jumps[i].reason, found[i].weak);
            }
        }
        return static_cast<int>(found.size());
    }
    if (error)
        CopyText(error, error_size, problem);
    return -1;
}

int acidcom_equivalence_points(const double* volumes, const double* ph, size_t count, acidcom_equivalence_point* points,
                               size_t capacity, char* error, size_t error_size) {
    return acidcom_equivalence_points_judged(volumes, ph, count, -1, points, nullptr, capacity, error, error_size);
}

} // extern "C"
