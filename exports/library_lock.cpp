// SPDX-License-Identifier: MIT
// The reading lock of a library that takes no device's turn of its own
// among the libraries of the process: the companion, whose readings take
// their devices' turns themselves (meter_reading.h), and the driver as the
// tests on the scripted platform link it. The turn of the whole library.
#include "ph_driver.h"
#include "turn_queue.h"

void EnterReading() { TakeWholeLibrary(-1); }

void LeaveReading() { GiveWholeLibrary(); }

bool TryEnterReading() { return TakeWholeLibrary(0); }

bool EnterReadingWithin(int64_t waitMs) { return TakeWholeLibrary(waitMs); }
