// SPDX-License-Identifier: MIT
// The turns' lock and signals on POSIX threads, and what the turns do around
// fork().
#include "reading_fork.h"
#include "turn_queue.h"
#include "turn_signal.h"

#include <pthread.h>
#include <time.h>

namespace {

pthread_mutex_t TurnMutex = PTHREAD_MUTEX_INITIALIZER;

pthread_cond_t& Condition(TurnSignal& signal) { return *reinterpret_cast<pthread_cond_t*>(signal.storage); }
static_assert(sizeof(pthread_cond_t) <= sizeof(TurnSignal::storage));

} // namespace

void LockTurns() { pthread_mutex_lock(&TurnMutex); }

void UnlockTurns() { pthread_mutex_unlock(&TurnMutex); }

void InitTurnSignal(TurnSignal& signal) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // A change of the wall clock neither ends a wait early nor draws it out.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&Condition(signal), &attributes);
    pthread_condattr_destroy(&attributes);
}

void DestroyTurnSignal(TurnSignal& signal) { pthread_cond_destroy(&Condition(signal)); }

void AwaitTurnSignal(TurnSignal& signal, int64_t untilMs) {
    if (untilMs < 0) {
        pthread_cond_wait(&Condition(signal), &TurnMutex);
        return;
    }
    const timespec until{static_cast<time_t>(untilMs / 1000), static_cast<long>(untilMs % 1000) * 1000000L};
    pthread_cond_timedwait(&Condition(signal), &TurnMutex, &until);
}

void RaiseTurnSignal(TurnSignal& signal) { pthread_cond_signal(&Condition(signal)); }

int64_t TurnClockMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void HoldTurnsForFork() { LockTurns(); }

void ReleaseTurnsInParent() { UnlockTurns(); }

void ReleaseTurnsInChild() {
    // The child has only the thread that forked, which was not reading: whoever
    // held or awaited a turn stayed in the parent.
    ForgetTurns();
    UnlockTurns();
}
