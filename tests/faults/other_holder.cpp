// SPDX-License-Identifier: MIT
#include "other_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Where minicom and cu write them, in the order they look.
constexpr const char* LockFolders[] = {"/var/lock", "/run/lock"};

// The process that a lock file names; 0 for none.
pid_t LockFileOwner(const std::string& file) {
    std::FILE* in = std::fopen(file.c_str(), "r");
    if (!in)
        return 0;
    int pid = 0;
    const bool read = std::fscanf(in, "%d", &pid) == 1;
    std::fclose(in);
    return read ? static_cast<pid_t>(pid) : 0;
}

// Writes the lock file as minicom does: one left by a program that has ended
// (a run of these tests that was cut short) is taken over, a living one's is not.
bool WriteLockFile(const std::string& file, pid_t pid) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        const pid_t owner = LockFileOwner(file);
        if (owner <= 0 || (kill(owner, 0) != 0 && errno == ESRCH)) {
            unlink(file.c_str());
            fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        } else {
            errno = EEXIST;
        }
    }
    if (fd < 0)
        return false;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    const bool written = write(fd, text, static_cast<size_t>(length)) == length;
    close(fd);
    return written;
}

// The lock outlives the child that takes it: the descriptor it was taken on is ours too.
bool LockInAChild(int fd) {
    const pid_t child = fork();
    if (child == 0)
        _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child that takes the device as asked, says so on the pipe and waits to be ended.
pid_t StartHolding(const std::string& device, HoldBy how, std::string& error) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        // A program of its own: none of the test's descriptors (a pty's slave side among them).
        const unsigned tell = static_cast<unsigned>(ready[1]);
        close_range(3, tell - 1, 0);
        close_range(tell + 1, ~0U, 0);
        bool held = true;
        if (how == HoldBy::Lock || how == HoldBy::OpenDescriptor || how == HoldBy::EndedLocker) {
            const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            held = fd >= 0 && (how == HoldBy::OpenDescriptor ||
                               (how == HoldBy::Lock ? flock(fd, LOCK_EX) == 0 : LockInAChild(fd)));
        }
        const char done = held ? 'y' : 'n';
        if (write(ready[1], &done, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char done = 'n';
    const bool told = child > 0 && read(ready[0], &done, 1) == 1;
    close(ready[0]);
    if (!told || done != 'y') {
        error = "the holder could not take " + device;
        return -1;
    }
    return child;
}

void EndProcess(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

std::string LockFileOf(const std::string& device) {
    const std::string name = "LCK.." + device.substr(device.rfind('/') + 1);
    for (const char* folder : LockFolders) {
        struct stat info {};
        if (stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && access(folder, W_OK) == 0)
            return std::string(folder) + "/" + name;
    }
    return {};
}

OtherHolder::OtherHolder(const std::string& device, HoldBy how) {
    pid_ = StartHolding(device, how, error_);
    if (pid_ < 0 || how == HoldBy::Lock || how == HoldBy::OpenDescriptor || how == HoldBy::EndedLocker)
        return;
    lockFile_ = LockFileOf(device);
    if (lockFile_.empty()) {
        error_ = "no lock folder may be written to by this user";
    } else if (!WriteLockFile(lockFile_, pid_)) {
        error_ = "cannot write " + lockFile_ + ": " + std::strerror(errno);
        lockFile_.clear();
    }
    // A program that wrote its lock file and ended without removing it.
    if (how == HoldBy::StaleLockFile) {
        EndProcess(pid_);
        pid_ = 0;
    }
}

OtherHolder::~OtherHolder() {
    if (!lockFile_.empty())
        unlink(lockFile_.c_str());
    if (pid_ > 0)
        EndProcess(pid_);
}
