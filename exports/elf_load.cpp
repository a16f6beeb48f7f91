// SPDX-License-Identifier: MIT
// How the ELF loader reaches the start-up and the unload step of the library.
#include "ph_driver.h"
#include "reading_fork.h"

__attribute__((constructor)) static void LoadLibraryStep() {
    WatchForks();
    StartUp();
}

__attribute__((destructor)) static void UnloadLibraryStep() {
    WEP(0);
    ReleaseDevicesAtUnload();
}
