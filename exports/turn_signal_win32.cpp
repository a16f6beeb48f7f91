// SPDX-License-Identifier: MIT
// The turns' lock and signals on Win32: a slim reader/writer lock and a
// condition variable per waiting thread.
#include "turn_signal.h"

#include <windows.h>

namespace {

SRWLOCK TurnLock = SRWLOCK_INIT;

CONDITION_VARIABLE& Condition(TurnSignal& signal) { return *reinterpret_cast<CONDITION_VARIABLE*>(signal.storage); }
static_assert(sizeof(CONDITION_VARIABLE) <= sizeof(TurnSignal::storage));

} // namespace

void LockTurns() { AcquireSRWLockExclusive(&TurnLock); }

void UnlockTurns() { ReleaseSRWLockExclusive(&TurnLock); }

void InitTurnSignal(TurnSignal& signal) { InitializeConditionVariable(&Condition(signal)); }

void DestroyTurnSignal(TurnSignal&) {}

void AwaitTurnSignal(TurnSignal& signal, int64_t untilMs) {
    DWORD waitMs = INFINITE;
    if (untilMs >= 0) {
        const int64_t left = untilMs - TurnClockMs();
        waitMs = left > 0 ? static_cast<DWORD>(left) : 0;
    }
    SleepConditionVariableSRW(&Condition(signal), &TurnLock, waitMs, 0);
}

void RaiseTurnSignal(TurnSignal& signal) { WakeConditionVariable(&Condition(signal)); }

int64_t TurnClockMs() { return static_cast<int64_t>(GetTickCount64()); }
