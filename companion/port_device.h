// What the companion library asks the system about a port's device; one
// definition per platform.
#pragma once

// The device that the port (1 to 4) opens now: the one chosen for the
// process, else the system's device map.
const char* PortDevice(int port);

// The first process seen holding the lock of the device (this one among
// them), else another one seen holding it without the lock, or 0 where none
// can be seen.
long PortHolder(const char* device);
