/*
 * Finds the holders of a flock by matching the device and inode numbers of the path against the
 * system's lock table. A path that stat refuses or a table that does not open gives 0.
 */
#include "lock_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>

namespace comm {

int LockHolders(const char* path, pid_t pids[], int limit) {
    struct stat node {};
    FILE* table = stat(path, &node) == 0 ? std::fopen("/proc/locks", "re") : nullptr;
    if (!table)
        return 0;
    int count = 0;
    char line[256];
    // The count is tested before a line is read, so pids is never written past limit.
    while (count < limit && std::fgets(line, sizeof line, table)) {
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // "1: FLOCK  ADVISORY  WRITE 4242 00:05:13 0 EOF"; a waiter's line has "->" before FLOCK.
        if (std::sscanf(line, "%*d: FLOCK %*s %*s %ld %x:%x:%lu", &pid, &major, &minor, &inode) == 4 && pid > 0 &&
            major == major(node.st_dev) && minor == minor(node.st_dev) && inode == node.st_ino)
            pids[count++] = static_cast<pid_t>(pid);
    }
    std::fclose(table);
    return count;
}

} // namespace comm
