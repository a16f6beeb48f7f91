// SPDX-License-Identifier: MIT
// When the terminal transport looks for the other holders of a device
// (lock_holders.h). The look walks through /proc and costs far more than a
// prompt reading, so an open takes it only when it may find something new.
// A watch on the device node (inotify) sees every open and close of it, and
// one on the lock folders every lock file that comes or goes: an open looks
// at the first open of a device, when the watch saw an open or close that
// was not this library's own or a lock file, and after a look that found a
// holder. Otherwise an open costs one system call, the read of the watch.
// Where no watch can be set, an open looks after a reading that went wrong
// (a wait for input that ran out, a line that went down), and otherwise once
// HolderLookMs have passed.
// A holder that a look found still holds while the watch sees nothing of it
// (for HolderLookMs at most): the opens meanwhile are refused at once.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace comm {

// Without a watch: the longest that a program which opens the device
// without a lock goes unseen while the readings go well.
constexpr int64_t HolderLookMs = 1000;

// The system merges an event with a like one just before it that has not
// been read: the watch is read before our own open, so that another
// program's open just before ours stays its own.
struct HolderLookTurn {
    int look;  // the device's entry, for the calls below
    bool due;  // this open looks for other holders
    bool held; // the holder that the last look found still holds: no open
    // The watch showed no open or close of the device but this library's
    // own since the last open, and there was one: nobody else used it since.
    bool quiet;
};

// For an open of the device at path at nowNs, before it is made.
HolderLookTurn BeforeOpen(const char* path, int64_t nowNs);

// This library opened or closed the device of the entry: the watch will show it.
void CountOwnUse(int look);

// The entry's next open looks for other holders: the open failed.
void LookAgainAtNextOpen(int look);

// The reading on the device went wrong: where no watch tells, the next open looks.
void ReadingWentWrong(int look);

// The entry's look found the holder pid.
void HolderFound(int look, pid_t pid);

// The holder that the last look of the device at path found, while it still
// holds as far as the watch can tell; 0 for none.
pid_t KnownHolder(const char* path);

// Lets go of the watch and of what it knew: at unload; and in a child after
// fork, whose copy of the watch is its parent's and must not be read.
void ForgetHolderLooks();

} // namespace comm
