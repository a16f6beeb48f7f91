// The reading lock on POSIX threads: a ticket lock, so that readings are
// served in the order they were asked for and no thread waits out another's
// whole run of readings.
#include "ph_driver.h"
#include "reading_fork.h"

#include <pthread.h>

namespace {

// Statically initialised: ready before the start-up runs, never destroyed.
pthread_mutex_t TurnMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t TurnChanged = PTHREAD_COND_INITIALIZER;
unsigned long long NextTicket; // drawn by the next caller
unsigned long long Serving;    // the ticket whose reading may run

} // namespace

void EnterReading() {
    pthread_mutex_lock(&TurnMutex);
    const unsigned long long ticket = NextTicket++;
    while (ticket != Serving)
        pthread_cond_wait(&TurnChanged, &TurnMutex);
    pthread_mutex_unlock(&TurnMutex);
}

void LeaveReading() {
    pthread_mutex_lock(&TurnMutex);
    ++Serving;
    pthread_cond_broadcast(&TurnChanged);
    pthread_mutex_unlock(&TurnMutex);
}

bool TryEnterReading() {
    pthread_mutex_lock(&TurnMutex);
    const bool free = NextTicket == Serving;
    if (free)
        ++NextTicket;
    pthread_mutex_unlock(&TurnMutex);
    return free;
}

void HoldTurnsForFork() { pthread_mutex_lock(&TurnMutex); }

void ReleaseTurnsInParent() { pthread_mutex_unlock(&TurnMutex); }

void ReleaseTurnsInChild() {
    // The child has only the thread that forked, which was not reading: whoever
    // held or awaited a turn stayed in the parent.
    NextTicket = 0;
    Serving = 0;
    TurnChanged = PTHREAD_COND_INITIALIZER;
    pthread_mutex_unlock(&TurnMutex);
}
