// SPDX-License-Identifier: MIT
#include "lock_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace comm {

namespace {

// Directory entries read in one call: on the stack, so that a look allocates nothing.
constexpr size_t EntryBufferSize = 4096;
// Lines of the lock table read in one call, on the stack too.
constexpr size_t LockTableBufferSize = 4096;
// A lock file is a pid of at most ten digits, blanks and a line end.
constexpr int LockFileLimit = 64;
// No process id reaches this (the system's own limit): four bytes of text
// read as a binary int always do.
constexpr int PidLimit = 1 << 22;

// Adds pid unless it is there already; false when pids is full.
bool AddPid(pid_t pids[], int limit, int& count, pid_t pid) {
    for (int i = 0; i < count; ++i)
        if (pids[i] == pid)
            return true;
    if (count == limit)
        return false;
    pids[count++] = pid;
    return true;
}

bool Living(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

const char* LastPart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The pid that the lock file folder/LCK..name names, or 0.
pid_t LockFilePid(const char* folder, const char* name) {
    char file[PATH_MAX];
    if (*name == '\0' || std::snprintf(file, sizeof file, "%s/LCK..%s", folder, name) >= static_cast<int>(sizeof file))
        return 0;
    const int fd = open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char bytes[LockFileLimit];
    const ssize_t count = read(fd, bytes, sizeof bytes);
    close(fd);
    pid_t pid = 0;
    return count > 0 && ParseLockFilePid(bytes, static_cast<int>(count), pid) ? pid : 0;
}

bool AllDigits(const char* text) {
    if (*text == '\0')
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

bool SameDevice(const struct stat& device, const struct stat& open) {
    return S_ISCHR(device.st_mode) ? S_ISCHR(open.st_mode) && open.st_rdev == device.st_rdev
                                   : open.st_dev == device.st_dev && open.st_ino == device.st_ino;
}

// Whether one of the descriptors in the process's folder fdFolder is the device.
bool HasOpen(int fdFolder, const struct stat& device) {
    alignas(dirent64) char entries[EntryBufferSize];
    ssize_t size;
    while ((size = getdents64(fdFolder, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            struct stat open {};
            if (entry->d_name[0] != '.' && fstatat(fdFolder, entry->d_name, &open, 0) == 0 && SameDevice(device, open))
                return true;
        }
    }
    return false;
}

// The pid of a flock line of the lock table that is on the device node.
bool LockLineHolder(const char* line, const struct stat& node, pid_t& holder) {
    long pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    // "1: FLOCK  ADVISORY  WRITE 4242 00:05:13 0 EOF"; a waiter's line has "->" before FLOCK.
    if (std::sscanf(line, "%*d: FLOCK %*s %*s %ld %x:%x:%lu", &pid, &major, &minor, &inode) != 4 || pid <= 0 ||
        major != major(node.st_dev) || minor != minor(node.st_dev) || inode != node.st_ino)
        return false;
    holder = static_cast<pid_t>(pid);
    return true;
}

} // namespace

int LockHolders(const char* path, pid_t pids[], int limit) {
    struct stat node {};
    const int table = stat(path, &node) == 0 ? open("/proc/locks", O_RDONLY | O_CLOEXEC) : -1;
    if (table < 0)
        return 0;
    int count = 0;
    char lines[LockTableBufferSize];
    size_t kept = 0; // the start of a line that the last read cut off
    ssize_t got;
    while (count < limit && (got = read(table, lines + kept, sizeof lines - kept)) > 0) {
        const size_t end = kept + static_cast<size_t>(got);
        size_t start = 0;
        for (size_t at = kept; at < end && count < limit; ++at) {
            if (lines[at] != '\n')
                continue;
            lines[at] = '\0';
            pid_t pid = 0;
            if (LockLineHolder(lines + start, node, pid))
                pids[count++] = pid;
            start = at + 1;
        }
        // A line longer than the buffer is no lock's line: dropped.
        kept = start == 0 && end == sizeof lines ? 0 : end - start;
        std::memmove(lines, lines + start, kept);
    }
    close(table);
    return count;
}

bool ParseLockFilePid(const char* bytes, int count, pid_t& pid) {
    int at = 0;
    while (at < count && bytes[at] == ' ')
        ++at;
    long long value = 0;
    const int digits = at;
    while (at < count && bytes[at] >= '0' && bytes[at] <= '9' && value <= INT_MAX)
        value = value * 10 + (bytes[at++] - '0');
    const bool decimal = at > digits;
    while (at < count && (bytes[at] == ' ' || bytes[at] == '\n'))
        ++at;
    if (decimal && at == count) {
        pid = value <= INT_MAX ? static_cast<pid_t>(value) : 0;
        return pid > 0;
    }
    if (count != static_cast<int>(sizeof(int)))
        return false;
    int binary = 0;
    std::memcpy(&binary, bytes, sizeof binary);
    pid = binary;
    return pid > 0 && pid < PidLimit;
}

int LockFileHolders(const char* path, pid_t pids[], int limit) {
    // A program given a link (/dev/serial/by-id/...) may name its lock file after the link or the device.
    char device[PATH_MAX];
    const char* names[2] = {LastPart(path), realpath(path, device) ? LastPart(device) : ""};
    const pid_t self = getpid();
    int count = 0;
    for (const char* folder : LockFileFolders)
        for (int name = 0; name < 2; ++name) {
            if (name == 1 && std::strcmp(names[0], names[1]) == 0)
                continue;
            const pid_t pid = LockFilePid(folder, names[name]);
            if (pid > 0 && pid != self && Living(pid) && !AddPid(pids, limit, count, pid))
                return count;
        }
    return count;
}

int OpenHolders(const char* path, pid_t pids[], int limit) {
    struct stat device {};
    if (limit <= 0 || stat(path, &device) != 0)
        return 0;
    const int processes = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (processes < 0)
        return 0;
    const pid_t self = getpid();
    int count = 0;
    alignas(dirent64) char entries[EntryBufferSize];
    ssize_t size;
    while (count < limit && (size = getdents64(processes, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < size && count < limit;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (!AllDigits(entry->d_name))
                continue;
            const auto pid = static_cast<pid_t>(std::atol(entry->d_name));
            char folder[sizeof entry->d_name + 3];
            std::snprintf(folder, sizeof folder, "%s/fd", entry->d_name);
            // Another user's process, or one that just ended, cannot be looked into.
            const int fds = pid == self ? -1 : openat(processes, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fds < 0)
                continue;
            if (HasOpen(fds, device))
                AddPid(pids, limit, count, pid);
            close(fds);
        }
    }
    close(processes);
    return count;
}

pid_t OtherHolder(const char* path) {
    pid_t holder = 0;
    return LockFileHolders(path, &holder, 1) > 0 || OpenHolders(path, &holder, 1) > 0 ? holder : 0;
}

} // namespace comm
