// SPDX-License-Identifier: MIT
// How the ELF loader reaches the companion library: it opens no port at load.
#include "reading_fork.h"
#include "serial_device_posix.h"

__attribute__((constructor)) static void LoadLibraryStep() {
    WatchForks();
    // A driver library of this process that holds the device while the
    // companion has its turn holds it idle: its readings take the same turns.
    comm::ShareHoldsHere(true);
}

__attribute__((destructor)) static void UnloadLibraryStep() { ReleaseDevicesAtUnload(); }
