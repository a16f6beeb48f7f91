// SPDX-License-Identifier: MIT
// How the Windows loader reaches the start-up and the unload step of the library.
#include "dll_detach.h"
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
        ReleaseDevicesAtDetach(reserved != nullptr);
        break;
    default:
        break;
    }
    return TRUE;
}
