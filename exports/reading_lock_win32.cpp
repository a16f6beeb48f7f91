// The reading lock on Win32: a slim reader/writer lock taken exclusively
// (mingw-w64's win32 thread model has no std::mutex).
#include "ph_driver.h"

#include <windows.h>

namespace {

// Statically initialised: ready before DllMain runs the start-up.
SRWLOCK ReadingLock = SRWLOCK_INIT;

} // namespace

void EnterReading() { AcquireSRWLockExclusive(&ReadingLock); }

void LeaveReading() { ReleaseSRWLockExclusive(&ReadingLock); }
