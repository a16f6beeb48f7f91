// SPDX-License-Identifier: MIT
#include "titrant_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

// Makes or reuses the FIFO for titrant volumes, and turns the bytes read from it into the latest
// total. A FIFO made here leaves created true even when a later step fails.
int OpenTitrantInput(const std::string& path, bool& created, std::string& error) {
    created = mkfifo(path.c_str(), 0600) == 0;
    if (!created && errno != EEXIST) {
        error = "cannot make the FIFO " + path + ": " + std::strerror(errno);
        return -1;
    }
    // An existing path also passes mkfifo's EEXIST, so its kind is checked here.
    struct stat node {};
    if (stat(path.c_str(), &node) != 0 || !S_ISFIFO(node.st_mode)) {
        error = path + " is no FIFO: the volumes of titrant come through a FIFO";
        return -1;
    }
    // Read and write: when the last writer closes, the FIFO still has one, so no end of file spins the poll.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        error = "cannot open the FIFO " + path + ": " + std::strerror(errno);
    return fd;
}

// Lines may arrive in pieces: "12" and then ".5\r\n" set volume to 12.5.
void TakeTitrantBytes(std::string_view bytes, std::string& pending, double& volume, std::string& problem) {
    for (const char byte : bytes) {
        if (byte != '\n') {
            pending += byte;
            continue;
        }
        while (!pending.empty() && (pending.back() == '\r' || pending.back() == ' '))
            pending.pop_back();
        double ml = -1;
        const char* end = pending.data() + pending.size();
        const auto [stop, failed] = std::from_chars(pending.data(), end, ml);
        // The number must fill the line, so "12.5 mL" is a problem; an empty line changes nothing.
        if (failed == std::errc() && stop == end && ml >= 0)
            volume = ml;
        else if (!pending.empty())
            problem = "'" + pending + "' is no volume in mL";
        pending.clear();
    }
}
