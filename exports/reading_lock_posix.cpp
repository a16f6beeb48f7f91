// The reading lock on POSIX threads.
#include "ph_driver.h"

#include <pthread.h>

namespace {

// Statically initialised: ready before the start-up runs, never destroyed.
pthread_mutex_t ReadingMutex = PTHREAD_MUTEX_INITIALIZER;

} // namespace

void EnterReading() { pthread_mutex_lock(&ReadingMutex); }

void LeaveReading() { pthread_mutex_unlock(&ReadingMutex); }
