/*
 * Sends one query over a serial device and gathers the reply, sleeping in the kernel between lots
 * of input and timing the whole from before the open until after the close. One deadline, fixed
 * before the open, bounds the exchange. The loop ends on the CR, on that deadline or on a lost
 * line; all three return true, and answered tells them apart from a good reply.
 */
#include "poll_dialogue.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool SetLine(int fd) {
    termios line{};
    if (tcgetattr(fd, &line) != 0)
        return false;
    cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    return cfsetispeed(&line, B9600) == 0 && cfsetospeed(&line, B9600) == 0 && tcsetattr(fd, TCSANOW, &line) == 0;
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

bool PollDialogue(const std::string& device, const std::string& query, const std::string& expected, int limitMs,
                  Dialogue& dialogue, std::string& error) {
    const Stopwatch watch;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError("cannot open " + device);
        return false;
    }
    if (!SetLine(fd) || tcflush(fd, TCIOFLUSH) != 0 ||
        write(fd, query.data(), query.size()) != static_cast<ssize_t>(query.size())) {
        error = SystemError("cannot set up or write to " + device);
        close(fd);
        return false;
    }
    std::string line;
    bool ended = false;
    bool lineGone = false;
    // The wait is worked out afresh on each turn, so a reply that comes in pieces, or a signal,
    // cannot stretch the total.
    for (int waitMs = RemainingMs(deadline); !ended && !lineGone && waitMs > 0; waitMs = RemainingMs(deadline)) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, waitMs);
        if (polled < 0 && errno != EINTR) {
            lineGone = true;
        } else if (polled > 0 && (ready.revents & POLLIN) != 0) {
            char bytes[64];
            const ssize_t count = read(fd, bytes, sizeof bytes);
            // Readable but nothing to read: the other end hung up.
            lineGone = count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR);
            for (ssize_t i = 0; i < count && !ended; ++i) {
                // Bytes behind the CR in the same read are dropped.
                ended = bytes[i] == '\r';
                if (!ended)
                    line += bytes[i];
            }
        } else if (polled > 0) {
            lineGone = true; // a hang-up or an error without input
        }
    }
    close(fd);
    watch.Stop(dialogue);
    dialogue.answered = ended && line == expected;
    return true;
}
