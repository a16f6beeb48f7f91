// How the ELF loader reaches the start-up and the unload step of the library.
#include "comm.h"
#include "ph_driver.h"

__attribute__((constructor)) static void LoadLibraryStep() { StartUp(); }

__attribute__((destructor)) static void UnloadLibraryStep() {
    WEP(0);
    // A port that the start-up opened and no reading closed would otherwise stay
    // held by this process after the library is gone. A reading still running
    // on another thread finishes first.
    EnterReading();
    comm::ReleaseAllDevices();
    LeaveReading();
}
