// SPDX-License-Identifier: MIT
// What a DLL of this driver does when it is unloaded on Windows: the
// deliverables' DllMain and the companion library's share it.
#pragma once

// Releases the devices still open, after a reading under way has ended; at
// process exit (processEnds) nothing, and the system closes the ports.
void ReleaseDevicesAtDetach(bool processEnds);
