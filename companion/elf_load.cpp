// How the ELF loader reaches the companion library: it opens no port at load.
#include "ph_driver.h"
#include "reading_fork.h"
#include "serial_device_posix.h"

__attribute__((constructor)) static void LoadLibraryStep() {
    WatchForks();
    // A driver library of this process that reads the device holds it for
    // one reading: that reading is waited for, whole.
    comm::WaitForHoldersHere(LongestReadingMs);
}

__attribute__((destructor)) static void UnloadLibraryStep() { ReleaseDevicesAtUnload(); }
