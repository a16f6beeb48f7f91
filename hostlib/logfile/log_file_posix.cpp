// SPDX-License-Identifier: MIT
#include "log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

int Descriptor(const LogFile& file) { return static_cast<int>(file.handle); }

// What became of the file since it was opened, as its name shows.
LogWrite Whereabouts(const LogFile& file) {
    struct stat named {};
    if (stat(file.path.c_str(), &named) != 0)
        return LogWrite::Deleted;
    if (named.st_dev != file.device || named.st_ino != file.inode)
        return LogWrite::Replaced;
    return LogWrite::Written;
}

} // namespace

LogOpen OpenLogFile(const std::string& path, LogFile& file) {
    file = LogFile{path};
    // Without O_TRUNC, because the lock is not held yet: emptying here would wipe a log that
    // another run is writing.
    file.handle = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (file.handle < 0)
        return LogOpen::Failed;
    struct stat node {};
    if (fstat(Descriptor(file), &node) != 0) {
        // Closing may change errno, which the caller needs for its message.
        const int cause = errno;
        CloseLogFile(file);
        errno = cause;
        return LogOpen::Failed;
    }
    file.regular = S_ISREG(node.st_mode);
    file.device = node.st_dev;
    file.inode = node.st_ino;
    if (file.regular && flock(Descriptor(file), LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        const int cause = errno;
        CloseLogFile(file);
        errno = cause;
        return held ? LogOpen::Held : LogOpen::Failed;
    }
    return LogOpen::Opened;
}

long long LogFileSize(const LogFile& file) {
    struct stat node {};
    return file.regular && fstat(Descriptor(file), &node) == 0 ? node.st_size : 0;
}

bool EmptyLogFile(LogFile& file) { return !file.regular || ftruncate(Descriptor(file), 0) == 0; }

bool SeekLogEnd(LogFile& file) { return !file.regular || lseek(Descriptor(file), 0, SEEK_END) >= 0; }

LogWrite WriteLogText(LogFile& file, std::string_view text) {
    if (!file.regular)
        return write(Descriptor(file), text.data(), text.size()) == static_cast<ssize_t>(text.size())
                   ? LogWrite::Written
                   : LogWrite::Failed;
    if (const LogWrite gone = Whereabouts(file); gone != LogWrite::Written)
        return gone;
    const off_t start = lseek(Descriptor(file), 0, SEEK_CUR);
    const ssize_t written = write(Descriptor(file), text.data(), text.size());
    if (written == static_cast<ssize_t>(text.size()))
        return LogWrite::Written;
    // A short write sets no errno: what stopped it is a full disk, as the next write would say.
    const int cause = written < 0 ? errno : ENOSPC;
    // Cuts off the part of the text that got through. With start 100 and 40 of 60 bytes written,
    // the file shrinks from 140 back to 100; without the seek the next write would begin at 140
    // and leave a gap of zero bytes.
    if (start >= 0 && ftruncate(Descriptor(file), start) == 0)
        lseek(Descriptor(file), start, SEEK_SET);
    errno = cause;
    return LogWrite::Failed;
}

bool CloseLogFile(LogFile& file) {
    const int descriptor = Descriptor(file);
    // Cleared before closing, so a second call returns true and cannot close a descriptor number
    // that was since given to another file.
    file.handle = -1;
    return descriptor < 0 || close(descriptor) == 0;
}
