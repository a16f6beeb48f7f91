// SPDX-License-Identifier: MIT
// The settled reading of the companion library, for the port call and the
// meter handle alike: readings again and again until the channel has settled
// by its criterion, the time ran out, or the caller stops the wait.
#pragma once

#include "libacidcom.h"

#include <functional>

// One reading of the channel: its status, the value in value.
using ReadOne = std::function<acidcom_status(double& value)>;

// Whether the caller has stopped the wait (a cancel); looked at between readings.
using WaitStopped = std::function<bool()>;

struct SettledWait {
    double value = -777.0;
    acidcom_status status = ACIDCOM_FAILED;
    bool settled = false;
    double drift = 0;
    double elapsedSeconds = 0; // the first reading's time included
};

// Why WaitUntilSettled refuses these arguments (a sentence, static storage),
// or null when it takes them.
const char* SettleProblem(int channel, double delta, double window_s, double timeout_s);

// Reads until the channel has settled (the criterion of delta and window_s,
// as acidcom_read_settled takes them) or timeout_s went by. Returns 0 when
// settled, 1 when the time ran out, -1 when nothing was waited for (the
// arguments, a channel that is none, a first reading without value) or the
// wait was stopped (status ACIDCOM_CANCELLED).
int WaitUntilSettled(int channel, double delta, double window_s, double timeout_s, const ReadOne& read,
                     const WaitStopped& stopped, SettledWait& out);
