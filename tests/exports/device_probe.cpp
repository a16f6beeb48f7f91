// SPDX-License-Identifier: MIT
#include "device_probe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reports a failed open as a non-fatal test failure and returns -1, so callers only have to give
// up early. O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the device from
// becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out of programs the
// process executes.
int OpenDevice(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    return fd;
}

} // namespace

int DescriptorsOn(const std::string& path, const std::string& process) {
    std::error_code error;
    // The links under /proc show resolved names, so a path that is itself a symlink would never
    // match without this step. A device that does not exist counts as 0 descriptors.
    const fs::path device = fs::canonical(path, error);
    if (error)
        return 0;
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + process + "/fd", error)) {
        // Each read overwrites error, so a descriptor that vanished after the listing is skipped
        // without ending the count.
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target == device)
            ++count;
    }
    return count;
}

// flock ties a lock to an open file description, not to a process, so the fresh descriptor
// conflicts even with a lock that this same process holds through another open.
bool DeviceLocked(const std::string& path) {
    const int fd = OpenDevice(path);
    if (fd < 0)
        return false;
    // Only EWOULDBLOCK means that someone else has the lock; another flock error counts as not
    // locked. LOCK_NB makes the probe answer at once instead of waiting for the holder.
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd); // also drops the lock if we took it
    return locked;
}

termios LineSettings(const std::string& path) {
    // If the device cannot be opened the caller gets these zeros, which RawAt9600Baud8N1 rejects:
    // neither the speed nor the 8 data bits match.
    termios line{};
    const int fd = OpenDevice(path);
    if (fd < 0)
        return line;
    if (tcgetattr(fd, &line) != 0)
        ADD_FAILURE() << "tcgetattr on " << path << ": " << std::strerror(errno);
    close(fd);
    return line;
}

void SetCookedLine(const std::string& path) {
    const int fd = OpenDevice(path);
    if (fd < 0)
        return;
    termios line{};
    // Starts from the present settings, so flags not named below keep their values.
    tcgetattr(fd, &line);
    line.c_iflag |= ICRNL | IXON | IXOFF;
    line.c_oflag |= OPOST | ONLCR;
    line.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    // CSIZE is a field of several bits and has to be cleared first: on Linux, CS7 ORed onto CS8
    // would still read as CS8.
    line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 5;
    cfsetispeed(&line, B38400);
    cfsetospeed(&line, B38400);
    // tcsetattr returns 0 when it could make at least one of the changes, so success here does not
    // prove that every bit was taken.
    if (tcsetattr(fd, TCSANOW, &line) != 0)
        ADD_FAILURE() << "tcsetattr on " << path << ": " << std::strerror(errno);
    close(fd);
}

testing::AssertionResult RawAt9600Baud8N1(const termios& line) {
    // Starts as a failure because the messages are streamed into it; when nothing was wrong it is
    // dropped for a fresh success.
    testing::AssertionResult result = testing::AssertionFailure();
    bool raw = true;
    // Records each mismatch and goes on, so one failed assertion lists all the settings that are
    // off.
    auto require = [&](bool condition, const char* what) {
        if (!condition) {
            raw = false;
            result << what << "; ";
        }
    };
    require(cfgetospeed(&line) == B9600, "output speed is not 9600");
    require(cfgetispeed(&line) == B9600, "input speed is not 9600");
    require((line.c_cflag & CSIZE) == CS8, "not 8 data bits");
    require(!(line.c_cflag & PARENB), "parity on");
    require(!(line.c_cflag & CSTOPB), "not 1 stop bit");
    // Comparing with the whole mask demands both bits; a plain non-zero test would pass with one
    // of them.
    require((line.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD), "CLOCAL or CREAD off");
    require(!(line.c_cflag & CRTSCTS), "hardware flow control on");
    require(!(line.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)), "line editing, echo or signals on");
    require(!(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF)), "input translation or flow control on");
    require(!(line.c_oflag & OPOST), "output processing on");
    require(line.c_cc[VMIN] == 0 && line.c_cc[VTIME] == 0, "VMIN or VTIME not 0");
    return raw ? testing::AssertionSuccess() : result;
}

// The lock is taken in a child: a lock that this process held would be
// another library of the host's own, which a reading waits for.
DeviceHolder::DeviceHolder(const std::string& path) : child_(-1), release_(-1), locked_(false) {
    // The child sends one byte through taken to say whether it got the lock. Nothing is ever
    // written to release: closing its write end is the signal to stop.
    int taken[2];
    int release[2];
    if (pipe(taken) != 0)
        return;
    if (pipe(release) != 0) {
        close(taken[0]);
        close(taken[1]);
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        // The child inherited this write end too. If it stayed open, the read below would never
        // see end of file and the child would never finish.
        close(release[1]);
        const int fd = OpenDevice(path);
        // A failed open skips flock and also answers 'n'. The descriptor is left open on purpose,
        // since the lock lasts as long as it does.
        const char answer = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!write(taken[1], &answer, 1);
        char end;
        (void)!read(release[0], &end, 1);
        // Ends the child without running the destructors and exit handlers copied from the test
        // process.
        _exit(0);
    }
    // With the parent's copy closed, a child that dies before answering gives end of file, so the
    // read below returns 0 and locked_ stays false. The constructor returns only once the outcome
    // is known.
    close(taken[1]);
    close(release[0]);
    release_ = release[1];
    char answer = 'n';
    locked_ = child_ > 0 && read(taken[0], &answer, 1) == 1 && answer == 'y';
    close(taken[0]);
}

// The order matters: closing the pipe wakes the child, and waiting first would block forever.
// After waitpid the child has exited, so its lock is gone when the destructor returns. After a
// failed pipe both members are still -1 and nothing happens.
DeviceHolder::~DeviceHolder() {
    if (release_ >= 0)
        close(release_);
    if (child_ > 0)
        waitpid(child_, nullptr, 0);
}
