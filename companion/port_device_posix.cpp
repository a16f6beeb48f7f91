// The holder of a device's lock on POSIX.
#include "port_device.h"

#include "lock_holders.h"

long PortHolder(const char* device) {
    pid_t pids[1] = {};
    return comm::LockHolders(device, pids, 1) > 0 ? static_cast<long>(pids[0]) : 0;
}
