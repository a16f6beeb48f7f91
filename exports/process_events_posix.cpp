// SPDX-License-Identifier: MIT
// What a library of this driver does around fork() and at its unload on
// POSIX: the deliverables' load glue and the companion library share it.
#include "comm.h"
#include "ph_driver.h"
#include "reading_fork.h"
#include "serial_line.h"

#include <pthread.h>
#include <stdlib.h>

namespace {

// Set when exit() runs the handlers, before the unload step: a dlclose runs
// the unload step first and this handler after it.
volatile bool ProcessEnds = false;

void NoteProcessEnds() { ProcessEnds = true; }

// A child's copy of an open port would read its parent's replies (and the
// parent the child's): the child lets go of it and opens the port itself at
// its next reading, which finds it held while the parent holds it.
void StartChildAfterFork() {
    comm::DisownAllDevices();
    ForgetPorts();
    ReleaseTurnsInChild();
}

} // namespace

void WatchForks() {
    // Registered with the library's own handle: an unload takes the handlers away.
    pthread_atfork(HoldTurnsForFork, ReleaseTurnsInParent, StartChildAfterFork);
    atexit(NoteProcessEnds);
}

void ReleaseDevicesAtUnload() {
    // A port that is still open would otherwise stay held by this process after
    // the library is gone, and a reading under way would go on in code that is
    // unmapped: an unload waits for it. At exit a thread may still be reading:
    // nothing is waited for then, and the system closes the port.
    if (ProcessEnds ? TryEnterReading() : EnterReadingWithin(UnloadWaitMs)) {
        comm::ReleaseAllDevices();
        LeaveReading();
    }
}
