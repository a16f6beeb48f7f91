// SPDX-License-Identifier: MIT
#include "comm.h"
#include "holder_looks.h"
#include "lock_holders.h"
#include "transport.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace comm {

namespace {

constexpr int64_t NsPerMs = 1'000'000;
// Writes are watched as well, though never counted: our query after our open
// keeps another program's open that follows from merging with ours. Reads
// are not: each event costs the reading a little.
constexpr uint32_t WatchedEvents = IN_OPEN | IN_CLOSE | IN_MODIFY;
constexpr uint32_t CountedEvents = IN_OPEN | IN_CLOSE;
// A lock file that comes into a lock folder, or goes, may name any of the devices.
constexpr uint32_t LockFolderEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
constexpr int LockFolderCount = sizeof LockFileFolders / sizeof LockFileFolders[0];
// Events taken in one read; a read that fills it may have left some behind.
constexpr size_t EventBufferSize = 4096;

struct HolderLook {
    bool used;
    char path[DeviceNameLimit];
    int watch;        // the inotify watch of the device node, or -1
    int64_t lookedNs; // when its last look was taken
    int own;          // its opens and closes by this library since the watch was last read
    int seen;         // the opens and closes that the watch showed since then
    bool again;       // its next open looks
    bool wentWrong;   // its last reading went wrong: without a watch, its next open looks
    pid_t holder;     // found by the last look; 0 for none
};

// Readings of different devices run at once: the table and the watch are
// theirs in turn.
pthread_mutex_t LooksMutex = PTHREAD_MUTEX_INITIALIZER;
HolderLook Looks[DeviceLimit];
int Watch = -1; // the inotify instance, made at the first open
int FolderWatches[LockFolderCount];

void TakeLooks() { pthread_mutex_lock(&LooksMutex); }
void LeaveLooks() { pthread_mutex_unlock(&LooksMutex); }

// The instance, watching the lock folders that exist (one may be a link to the other).
void StartWatch() {
    Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (int folder = 0; folder < LockFolderCount; ++folder)
        FolderWatches[folder] = Watch < 0 ? -1 : inotify_add_watch(Watch, LockFileFolders[folder], LockFolderEvents);
}

bool InLockFolder(const inotify_event& event) {
    for (const int folder : FolderWatches)
        if (folder >= 0 && event.wd == folder)
            return true;
    return false;
}

// The entry of the device at path; a new one takes a free entry, else the
// one looked at longest ago.
HolderLook& LookOf(const char* path) {
    for (HolderLook& look : Looks)
        if (look.used && std::strcmp(look.path, path) == 0)
            return look;
    HolderLook* oldest = &Looks[0];
    for (HolderLook& look : Looks)
        if (!look.used || (oldest->used && look.lookedNs < oldest->lookedNs))
            oldest = &look;
    if (oldest->used && oldest->watch >= 0)
        inotify_rm_watch(Watch, oldest->watch);
    *oldest = HolderLook{true, {}, -1, 0, 0, 0, true, false, 0};
    std::strncpy(oldest->path, path, sizeof oldest->path - 1);
    return *oldest;
}

// Counts what the watch shows, for every device it watches.
void ReadWatch() {
    alignas(inotify_event) char events[EventBufferSize];
    const ssize_t size = read(Watch, events, sizeof events);
    const bool maybeMore = size == static_cast<ssize_t>(sizeof events);
    for (ssize_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const bool everyDevice = maybeMore || (event->mask & IN_Q_OVERFLOW) || InLockFolder(*event);
        for (HolderLook& look : Looks) {
            if (!look.used || look.watch < 0 || (event->wd != look.watch && !everyDevice))
                continue;
            if (everyDevice || (event->mask & IN_IGNORED)) {
                // Events lost, a lock file came, or the node is gone (a device unplugged): look, and watch anew.
                look.again = true;
                if (event->mask & IN_IGNORED)
                    look.watch = -1;
            } else if (event->mask & CountedEvents) {
                ++look.seen;
            }
        }
    }
}

} // namespace

HolderLookTurn BeforeOpen(const char* path, int64_t nowNs) {
    TakeLooks();
    HolderLook& look = LookOf(path);
    if (Watch < 0)
        StartWatch();
    bool quiet = false;
    if (Watch >= 0 && look.watch >= 0) {
        ReadWatch();
        // Opens and closes of other programs.
        look.again |= look.seen != look.own;
        quiet = !look.again && look.own > 0;
    }
    if (Watch >= 0 && look.watch < 0) {
        // Watched from the look on: what came before the watch, the look itself finds.
        look.watch = inotify_add_watch(Watch, path, WatchedEvents);
        look.again |= look.watch >= 0;
    }
    const bool watched = look.watch >= 0;
    const bool recent = nowNs - look.lookedNs < HolderLookMs * NsPerMs;
    // The watch shows no close of the holder, nor a lock file gone.
    const bool held = look.holder != 0 && watched && !look.again && recent;
    const bool due = !held && (look.again || look.holder != 0 || (!watched && (look.wentWrong || !recent)));
    look.own = look.seen = 0;
    if (due) {
        look.again = look.wentWrong = false;
        look.holder = 0;
        look.lookedNs = nowNs;
    }
    const HolderLookTurn turn{static_cast<int>(&look - Looks), due, held, quiet && !due && !held};
    LeaveLooks();
    return turn;
}

void CountOwnUse(int look) {
    TakeLooks();
    ++Looks[look].own;
    LeaveLooks();
}

void LookAgainAtNextOpen(int look) {
    TakeLooks();
    Looks[look].again = true;
    LeaveLooks();
}

void ReadingWentWrong(int look) {
    TakeLooks();
    Looks[look].wentWrong = true;
    LeaveLooks();
}

void HolderFound(int look, pid_t pid) {
    TakeLooks();
    Looks[look].holder = pid;
    LeaveLooks();
}

pid_t KnownHolder(const char* path) {
    TakeLooks();
    pid_t holder = 0;
    for (const HolderLook& look : Looks)
        if (look.used && std::strcmp(look.path, path) == 0)
            holder = look.holder;
    LeaveLooks();
    return holder;
}

void ForgetHolderLooks() {
    // At unload, or in a child after fork: no other thread reads now, and the
    // lock may have been another thread's at the fork.
    LooksMutex = PTHREAD_MUTEX_INITIALIZER;
    if (Watch >= 0)
        close(Watch);
    Watch = -1;
    for (HolderLook& look : Looks)
        look = HolderLook{};
}

} // namespace comm
