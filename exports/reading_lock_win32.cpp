// The reading lock on Win32: a ticket lock over a slim reader/writer lock and
// a condition variable (mingw-w64's win32 thread model has no std::mutex), so
// that readings are served in the order they were asked for.
#include "ph_driver.h"

#include <windows.h>

namespace {

// Statically initialised: ready before DllMain runs the start-up.
SRWLOCK TurnLock = SRWLOCK_INIT;
CONDITION_VARIABLE TurnChanged = CONDITION_VARIABLE_INIT;
unsigned long long NextTicket; // drawn by the next caller
unsigned long long Serving;    // the ticket whose reading may run

} // namespace

void EnterReading() {
    AcquireSRWLockExclusive(&TurnLock);
    const unsigned long long ticket = NextTicket++;
    while (ticket != Serving)
        SleepConditionVariableSRW(&TurnChanged, &TurnLock, INFINITE, 0);
    ReleaseSRWLockExclusive(&TurnLock);
}

void LeaveReading() {
    AcquireSRWLockExclusive(&TurnLock);
    ++Serving;
    ReleaseSRWLockExclusive(&TurnLock);
    WakeAllConditionVariable(&TurnChanged);
}

bool TryEnterReading() {
    AcquireSRWLockExclusive(&TurnLock);
    const bool free = NextTicket == Serving;
    if (free)
        ++NextTicket;
    ReleaseSRWLockExclusive(&TurnLock);
    return free;
}
