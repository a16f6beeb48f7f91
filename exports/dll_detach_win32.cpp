// SPDX-License-Identifier: MIT
#include "dll_detach.h"

#include "comm.h"
#include "ph_driver.h"

void ReleaseDevicesAtDetach(bool processEnds) {
    // At process exit the other threads are already stopped, perhaps one in
    // the middle of a reading with the lock: nothing is waited for.
    if (processEnds)
        return;
    // A port that a reading left open would otherwise stay held by this
    // process after the library is gone.
    if (!EnterReadingWithin(UnloadWaitMs))
        return;
    comm::ReleaseAllDevices();
    LeaveReading();
}
