// SPDX-License-Identifier: MIT
// Who holds a device, as the system shows it: the flock that TakeDevice
// (serial_device_posix.h) takes, the UUCP lock files that terminal programs
// write (minicom, cu), and the descriptors of the processes that have it open
// without any lock (screen, a pyserial script). The one home of that question:
// the terminal transport refuses a device that another program holds, and the
// tools name the holders. Nothing here takes a lock or allocates: a
// library's refused open asks it.
#pragma once

#include <sys/types.h>

namespace comm {

// Fills pids with up to limit ids of the processes that hold a flock on the
// device at path; one that took the lock and has ended since, leaving its
// descriptor to a child, may be among them. Locks of other kinds (fcntl)
// do not keep TakeDevice out and are not counted. Returns the count: 0 when
// nobody holds it or the table cannot be read. Never takes the lock.
int LockHolders(const char* path, pid_t pids[], int limit);

// The folders where terminal programs put their UUCP lock files.
constexpr const char* LockFileFolders[] = {"/var/lock", "/run/lock"};

// The process id that the bytes of a UUCP lock file name: ASCII decimal,
// blanks around it and a line end after it allowed (the usual "%10d\n"), or
// the old form, one binary int of this machine. False for anything else and
// for an id below 1 (or, in the binary form, above what a pid can be).
bool ParseLockFilePid(const char* bytes, int count, pid_t& pid);

// Fills pids with up to limit ids of the living processes, this one aside,
// that a UUCP lock file of the device names: LCK..NAME in one of
// LockFileFolders, NAME the last part of path or of the device that it leads
// to. A file whose process has ended is stale and counts for nothing.
// Returns the count.
int LockFileHolders(const char* path, pid_t pids[], int limit);

// Fills pids with up to limit ids of the processes, this one aside, that have
// a descriptor open on the device at path, from /proc/*/fd: only those whose
// descriptors this user may look at. Returns the count.
int OpenHolders(const char* path, pid_t pids[], int limit);

// The first process other than this one that holds the device at path
// without its flock, by a lock file or an open descriptor; 0 when none is
// seen. The look walks through /proc: milliseconds on a busy machine.
pid_t OtherHolder(const char* path);

} // namespace comm
