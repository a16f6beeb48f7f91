// SPDX-License-Identifier: MIT
#include "process_usage.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Reads /proc through bare system calls into stack buffers, where opendir or stdio would allocate.
int OpenDescriptors() {
    const int folder = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    int count = 0;
    alignas(dirent64) char entries[4096];
    ssize_t size;
    while ((size = getdents64(folder, entries, sizeof entries)) > 0)
        for (ssize_t at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            // The listing shows its own descriptor too: with 0, 1, 2 and folder 3 open, the count
            // is 3.
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != folder)
                ++count;
            at += entry->d_reclen;
        }
    close(folder);
    return size < 0 ? -1 : count;
}

long ResidentKiB() {
    const int status = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status < 0)
        return -1;
    char text[8192];
    std::size_t length = 0;
    ssize_t got;
    // A read may bring only part; the last byte stays free for the terminator strstr needs.
    while (length < sizeof text - 1 && (got = read(status, text + length, sizeof text - 1 - length)) > 0)
        length += static_cast<std::size_t>(got);
    close(status);
    text[length] = '\0';
    const char* line = std::strstr(text, "\nVmRSS:");
    // 7 skips the newline and label; strtol passes the blanks and stops at the unit.
    return line ? std::strtol(line + 7, nullptr, 10) : -1;
}
