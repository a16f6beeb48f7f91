/*
 * Sends one query over a serial device and collects the reply while timing the exchange; the wait
 * burns CPU because input is asked for again at once. The stopwatch runs from before the open
 * until after the close, so set-up counts too. A timeout still returns true, with answered false.
 */
#include "busy_dialogue.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool SetLine(int fd) {
    termios line{};
    if (tcgetattr(fd, &line) != 0)
        return false;
    cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    // With both at 0, read returns at once even when no byte is queued.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    return cfsetispeed(&line, B9600) == 0 && cfsetospeed(&line, B9600) == 0 && tcsetattr(fd, TCSANOW, &line) == 0;
}

} // namespace

bool BusyDialogue(const std::string& device, const std::string& query, const std::string& expected, int limitMs,
                  Dialogue& dialogue, std::string& error) {
    const Stopwatch watch;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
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
    while (!ended && std::chrono::steady_clock::now() <= limit) {
        char bytes[64];
        const ssize_t count = read(fd, bytes, sizeof bytes);
        // A count of 0 or -1 skips this loop, and the outer one tries again until the limit.
        for (ssize_t i = 0; i < count && !ended; ++i) {
            ended = bytes[i] == '\r';
            if (!ended)
                line += bytes[i];
        }
    }
    close(fd);
    watch.Stop(dialogue);
    dialogue.answered = ended && line == expected;
    return true;
}
