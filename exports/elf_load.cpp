// How the ELF loader reaches the start-up and the unload step of the library,
// and what a child process does with the ports of its parent.
#include "comm.h"
#include "ph_driver.h"
#include "reading_fork.h"
#include "serial_line.h"

#include <pthread.h>

namespace {

// A child's copy of an open port would read its parent's replies (and the
// parent the child's): the child lets go of it and opens the port itself at
// its next reading, which finds it held while the parent holds it.
void StartChildAfterFork() {
    comm::DisownAllDevices();
    ForgetPorts();
    ReleaseTurnsInChild();
}

} // namespace

__attribute__((constructor)) static void LoadLibraryStep() {
    // Registered with the library's own handle: an unload takes the handlers away.
    pthread_atfork(HoldTurnsForFork, ReleaseTurnsInParent, StartChildAfterFork);
    StartUp();
}

__attribute__((destructor)) static void UnloadLibraryStep() {
    WEP(0);
    // A port that the start-up opened and no reading closed would otherwise stay
    // held by this process after the library is gone. At exit a thread may still
    // be reading: nothing is waited for then, and the system closes the port.
    if (TryEnterReading()) {
        comm::ReleaseAllDevices();
        LeaveReading();
    }
}
