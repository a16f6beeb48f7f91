// SPDX-License-Identifier: MIT
// The lock over a library's turns and a signal per waiting thread, on the
// platform's own threads (mingw-w64's win32 thread model has no std::mutex).
// One declaration; turn_signal_posix.cpp and turn_signal_win32.cpp.
#pragma once

#include <cstdint>

// Room for the platform's condition variable.
struct TurnSignal {
    alignas(8) unsigned char storage[64];
};

// Statically initialised: ready before any start-up runs, never destroyed.
void LockTurns();
void UnlockTurns();

void InitTurnSignal(TurnSignal& signal);
void DestroyTurnSignal(TurnSignal& signal);

// For a caller that holds the lock: lets go of it and waits until the signal
// is raised or TurnClockMs passes untilMs (below 0: no end), then holds the
// lock again. May return early; the caller looks at what it waits for.
void AwaitTurnSignal(TurnSignal& signal, int64_t untilMs);

// Wakes the one thread that waits on the signal. For a caller that holds the lock.
void RaiseTurnSignal(TurnSignal& signal);

// Milliseconds of the system's monotonic clock.
int64_t TurnClockMs();
