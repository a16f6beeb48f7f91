// SPDX-License-Identifier: MIT
// The holder of a device on POSIX.
#include "port_device.h"

#include "holder_looks.h"
#include "lock_holders.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

long PortHolder(const char* device) {
    pid_t pids[1] = {};
    // The lock's holder may be this very process, through a driver library that holds the port; a
    // locker that has ended since left the lock to whoever keeps its descriptor, looked for below.
    if (comm::LockHolders(device, pids, 1) > 0 && (kill(pids[0], 0) == 0 || errno == EPERM))
        return static_cast<long>(pids[0]);
    // The one that the reading's look found, else a look of our own.
    const pid_t known = comm::KnownHolder(device);
    return static_cast<long>(known != 0 ? known : comm::OtherHolder(device));
}

const char* ReachedDevice(const char* name, DeviceIdentity& identity) {
    // A by-id link and its /dev/ttyUSB0 are one device node: one number.
    struct stat node {};
    if (name[0] != '/' || stat(name, &node) != 0 || !S_ISCHR(node.st_mode))
        return name;
    std::snprintf(identity.text, sizeof identity.text, "#%llx", static_cast<unsigned long long>(node.st_rdev));
    return identity.text;
}
