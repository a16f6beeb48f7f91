// SPDX-License-Identifier: MIT
// How the Windows loader reaches the companion library: it opens no port at
// load, and lets go of those a reading left open at unload.
#include "dll_detach.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH)
        ReleaseDevicesAtDetach(reserved != nullptr);
    return TRUE;
}
