// How the ELF loader reaches the start-up and the unload step of the library.
#include "ph_driver.h"
#include "reading_fork.h"
#include "serial_device_posix.h"

__attribute__((constructor)) static void LoadLibraryStep() {
    WatchForks();
    // The companion library of this process takes its turns on the meter:
    // its reading is waited for, as another program's is not.
    comm::WaitForHoldersHere(CompanionTurnMs);
    StartUp();
}

__attribute__((destructor)) static void UnloadLibraryStep() {
    WEP(0);
    ReleaseDevicesAtUnload();
}
