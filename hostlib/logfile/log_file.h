// SPDX-License-Identifier: MIT
// The file a log goes to, held for the whole run: locked against a second
// writer, written a whole row at a time, and watched for being deleted or
// replaced under the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct LogFile {
    std::string path;     // UTF-8
    intptr_t handle = -1; // the descriptor; on Windows the file's HANDLE
    bool regular = false; // a regular file: locked, cut back after a short write, watched
    uint64_t device = 0;  // of the file opened (device and inode, or volume and file index),
    uint64_t inode = 0;   // to tell it from one put in its place
};

enum class LogOpen {
    Opened,
    Held,   // another program holds the file's lock: it logs into it
    Device, // on Windows a name that the system takes for a device (com2.csv): nothing opened
    Failed, // errno tells why
};

// Opens path for writing, creating it when missing but never truncating it,
// and takes an exclusive lock (flock; LockFileEx on Windows) on a regular
// file for as long as it stays open: a second run is refused before it
// changes a byte. Never waits. errno tells why it failed.
LogOpen OpenLogFile(const std::string& path, LogFile& file);

// The size of the file when it was opened: 0 for no data, or for no regular file.
long long LogFileSize(const LogFile& file);

// Empties a regular file (to overwrite it) or goes to its end (to append);
// false with errno set when that failed.
bool EmptyLogFile(LogFile& file);
bool SeekLogEnd(LogFile& file);

enum class LogWrite {
    Written,
    Failed,   // errno tells why; a regular file is cut back to where the text began
    Deleted,  // the file was deleted: nothing written
    Replaced, // another file took its name: nothing written
};

// Writes text in one call, so that a row goes out whole or, cut back after
// a short write, not at all. First checks that path still names the file.
LogWrite WriteLogText(LogFile& file, std::string_view text);

// Closes the file, which lets go of its lock; false with errno set when the
// close failed.
bool CloseLogFile(LogFile& file);
