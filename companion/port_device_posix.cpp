// The device of a port and the holder of its lock on POSIX.
#include "port_device.h"

#include "lock_holders.h"
#include "serial_device_posix.h"

const char* PortDevice(int port) { return comm::DeviceOfPort(port); }

long PortHolder(const char* device) {
    pid_t pids[1] = {};
    return comm::LockHolders(device, pids, 1) > 0 ? static_cast<long>(pids[0]) : 0;
}
