// SPDX-License-Identifier: MIT
#include "poll_dialogue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The settings that the dialogue wants, from the line's current ones.
termios Wanted(const termios& current) {
    termios line = current;
    cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    cfsetispeed(&line, B9600);
    cfsetospeed(&line, B9600);
    return line;
}

// A line that has the settings already is left alone, as the library does.
bool SetLine(int fd) {
    termios current{};
    if (tcgetattr(fd, &current) != 0)
        return false;
    const termios wanted = Wanted(current);
    return std::memcmp(&current, &wanted, sizeof wanted) == 0 || tcsetattr(fd, TCSANOW, &wanted) == 0;
}

// The library's watch of the device's other users: one inotify instance per
// device for the process, read before each open.
struct Watch {
    std::string device;
    int fd = -1;
};

Watch TheWatch;

void ReadWatch(const std::string& device) {
    if (TheWatch.device != device) {
        if (TheWatch.fd >= 0)
            close(TheWatch.fd);
        TheWatch.device = device;
        TheWatch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(TheWatch.fd, device.c_str(), IN_OPEN | IN_CLOSE | IN_MODIFY);
    }
    alignas(inotify_event) char events[4096];
    [[maybe_unused]] const ssize_t size = read(TheWatch.fd, events, sizeof events);
}

// Opens the device as the kind does. -1 with errno set when it cannot.
int OpenLine(PollKind kind, const std::string& device) {
    if (kind == PollKind::LibraryCalls) {
        ReadWatch(device);
        struct stat info {};
        if (stat(device.c_str(), &info) != 0)
            return -1;
    }
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!SetLine(fd) || (kind == PollKind::LibraryCalls && flock(fd, LOCK_EX | LOCK_NB) != 0)) {
        const int cause = errno;
        close(fd);
        errno = cause;
        return -1;
    }
    return fd;
}

// Both queues emptied: the library looks for input first, and a line that
// has none needs no flush.
bool EmptyQueues(PollKind kind, int fd) {
    if (kind == PollKind::LibraryCalls) {
        pollfd ready{fd, POLLIN, 0};
        const timespec none{0, 0};
        if (ppoll(&ready, 1, &none, nullptr) == 0)
            return true;
    }
    return tcflush(fd, TCIOFLUSH) == 0;
}

// Whole milliseconds left until the deadline, rounded up so that poll never
// wakes before it and the loop never spins on a last fraction.
int RemainingMs(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // With 2.1 ms left this gives 3; cutting 0.4 ms down to 0 would make the caller give up early.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace

bool PollDialogue(PollKind kind, const std::string& device, const std::string& query, const std::string& expected,
                  int limitMs, bool& answered, std::string& error) {
    const int fd = OpenLine(kind, device);
    if (fd < 0) {
        error = SystemError("cannot open, set or lock " + device);
        return false;
    }
    if (!EmptyQueues(kind, fd) || write(fd, query.data(), query.size()) != static_cast<ssize_t>(query.size())) {
        error = SystemError("cannot flush or write to " + device);
        close(fd);
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    std::string line;
    bool ended = false;
    bool lineGone = false;
    for (int waitMs = RemainingMs(deadline); !ended && !lineGone && waitMs > 0; waitMs = RemainingMs(deadline)) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, waitMs);
        if (polled < 0 && errno != EINTR) {
            lineGone = true;
        } else if (polled > 0 && (ready.revents & POLLIN) != 0) {
            char bytes[256];
            const ssize_t count = read(fd, bytes, sizeof bytes);
            // Readable but nothing to read: the other end hung up.
            lineGone = count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR);
            for (ssize_t i = 0; i < count && !ended; ++i) {
                ended = bytes[i] == '\r';
                if (!ended)
                    line += bytes[i];
            }
        } else if (polled > 0) {
            lineGone = true; // a hang-up or an error without input
        }
    }
    close(fd);
    answered = ended && line == expected;
    return true;
}
