// SPDX-License-Identifier: MIT
// The chemist's functions of the companion library: a settled reading and
// the equivalence points of a curve, by the host library's own rules.
#include "api_arguments.h"
#include "equivalence_points.h"
#include "libacidcom.h"
#include "settled_wait.h"

extern "C" {

// Waits for a steady reading on a numbered port and finds equivalence points in volume and pH
// arrays, leaving both jobs to the host library and copying its results into plain C structs. Each
// reading of the wait goes through acidcom_read. The shorter equivalence call forwards to the
// judged one, which does the work.
const char* acidcom_settle_problem(int channel, double delta, double window_s, double timeout_s) {
    return SettleProblem(channel, delta, window_s, timeout_s);
}

int acidcom_read_settled(int port, int channel, double delta, double window_s, double timeout_s,
                         acidcom_settled* result) {
    const ReadOne read = [&](double& value) {
        acidcom_reading reading{};
        const acidcom_status status = acidcom_read(port, channel, &reading);
        value = reading.value;
        return status;
    };
    SettledWait wait;
    // The stop check always answers false, so a caller cannot cancel this wait; result is filled
    // however it ended.
    const int ended = WaitUntilSettled(channel, delta, window_s, timeout_s, read, [] { return false; }, wait);
    if (result)
        *result = acidcom_settled{wait.value, wait.status, wait.settled ? 1 : 0, wait.drift, wait.elapsedSeconds};
    return ended;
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
        // At most capacity entries are written, yet the return value counts all found: with 3
        // found and room for 2, two are filled and 3 comes back.
        for (size_t i = 0; i < found.size() && i < capacity; ++i) {
            if (points)
                points[i] = {found[i].volume, found[i].ph, found[i].slope};
            if (jumps) {
                // The flag is 1 exactly when weak holds text, which then becomes the reason.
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
    // Any negative minimum selects DefaultMinJumpPh; 0 would be passed on as a real minimum.
    return acidcom_equivalence_points_judged(volumes, ph, count, -1, points, nullptr, capacity, error, error_size);
}

} // extern "C"
