// Who holds the lock that TakeDevice (serial_device_posix.h) takes on a
// device, as the system's lock table shows it. For the tools that explain a
// busy port; the libraries do not need it.
#pragma once

#include <sys/types.h>

namespace comm {

// Fills pids with up to limit ids of the processes that hold a flock on the
// device at path; one that took the lock and has ended since, leaving its
// descriptor to a child, may be among them. Locks of other kinds (fcntl)
// do not keep TakeDevice out and are not counted. Returns the count: 0 when
// nobody holds it or the table cannot be read. Never takes the lock.
int LockHolders(const char* path, pid_t pids[], int limit);

} // namespace comm
