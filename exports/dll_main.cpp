// How the Windows loader reaches the start-up and the unload step of the library.
#include "comm.h"
#include "ph_driver.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // The load succeeds whatever the port did.
        StartUp();
        break;
    case DLL_PROCESS_DETACH:
        WEP(0);
        // At process exit (reserved not null) the other threads are already
        // stopped, perhaps one in the middle of a reading with the lock: nothing
        // is waited for, and the system closes the port.
        if (reserved)
            break;
        // A port that the start-up opened and no reading closed would otherwise
        // stay held by this process after the library is gone.
        EnterReading();
        comm::ReleaseAllDevices();
        LeaveReading();
        break;
    default:
        break;
    }
    return TRUE;
}
