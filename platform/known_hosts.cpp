// SPDX-License-Identifier: MIT
#include "known_hosts.h"
#include "comm.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace comm {

namespace {

// Names remembered at once: one per COM port, and as many again for the
// companion's devices. Every place holding a lookup under way, no further
// name is looked up until one is done: lookups never pile up.
constexpr int KnownHostLimit = 8;

struct KnownHost {
    char name[HostNameLimit + 1]; // empty: a free place
    int count;                    // addresses known; 0 for none
    NetAddress addresses[AddressLimit];
    HostLookup* lookup; // under way, or done and not yet let go by the last of its waiters
    int waiters;        // opens waiting for the lookup now; none without one
    bool ranLate;       // the last open that looked the name up ran out of time
};

KnownHost KnownHosts[KnownHostLimit];
int NextPlace; // where the next search for a free place starts, round the table

// Readings of different devices open at once: the table is theirs in turn,
// for a few copies at a time (never across a wait). A flag, not a mutex: no
// destructor and no C++ runtime, and a child after fork sets it free.
std::atomic<bool> TableTaken{false};

void TakeTable() {
    while (TableTaken.exchange(true, std::memory_order_acquire)) {
    }
}

void LeaveTable() { TableTaken.store(false, std::memory_order_release); }

KnownHost* FindHost(const char* name) {
    for (KnownHost& host : KnownHosts)
        if (host.name[0] != '\0' && std::strcmp(host.name, name) == 0)
            return &host;
    return nullptr;
}

// A place for a name not in the table: one that knows nothing, else the
// next that holds no lookup (its name is looked up again when asked). Null
// when every place holds one.
KnownHost* NewHost(const char* name) {
    KnownHost* found = nullptr;
    for (int i = 0; i < KnownHostLimit; ++i) {
        KnownHost& host = KnownHosts[(NextPlace + i) % KnownHostLimit];
        if (!host.lookup && (!found || (found->count > 0 && host.count == 0)))
            found = &host;
    }
    if (!found)
        return nullptr;
    NextPlace = static_cast<int>(found - KnownHosts + 1) % KnownHostLimit;
    *found = KnownHost{};
    // The parser keeps a name within HostNameLimit.
    std::memcpy(found->name, name, std::min(std::strlen(name), static_cast<size_t>(HostNameLimit)));
    return found;
}

int16_t OpenErrorOf(LookupResult result) { return result == LookupNoSuchHost ? OpenNoSuchDevice : OpenFailed; }

} // namespace

int16_t FindAddresses(const DeviceUrl& url, int64_t untilNs, NetAddress (&addresses)[AddressLimit], int& count) {
    if (url.Form != HostForm::Name) {
        addresses[0].Family = url.Form == HostForm::Ipv4 ? 4 : 6;
        std::memcpy(addresses[0].Bytes, url.Address, sizeof url.Address);
        count = 1;
        return 0;
    }
    TakeTable();
    KnownHost* host = FindHost(url.Host);
    if (host && host->count > 0) {
        std::memcpy(addresses, host->addresses, sizeof addresses);
        count = host->count;
        host->ranLate = false;
        LeaveTable();
        return 0;
    }
    if (!host)
        host = NewHost(url.Host);
    // A lookup that a late open left behind is this open's to wait for.
    if (host && !host->lookup)
        host->lookup = StartLookup(url.Host);
    if (!host || !host->lookup) {
        if (host)
            host->name[0] = '\0';
        LeaveTable();
        return OpenFailed;
    }
    HostLookup* lookup = host->lookup;
    ++host->waiters;
    LeaveTable();

    const bool done = AwaitLookup(lookup, untilNs);
    // Read while this open still waits: no one ends the lookup meanwhile.
    const LookupResult answer = done ? LookupAnswer(lookup, addresses, count) : LookupFailed;

    TakeTable();
    --host->waiters;
    host->ranLate = !done;
    if (done && answer == LookupFound) {
        std::memcpy(host->addresses, addresses, sizeof addresses);
        host->count = count;
    }
    // The last waiter lets go of a lookup that is done; a failed one is asked again next time.
    if (done && host->waiters == 0 && host->lookup == lookup) {
        EndLookup(lookup);
        host->lookup = nullptr;
        if (host->count == 0)
            host->name[0] = '\0';
    }
    LeaveTable();
    return !done ? OpenFailed : answer == LookupFound ? 0 : OpenErrorOf(answer);
}

void ForgetHost(const char* name) {
    TakeTable();
    if (KnownHost* host = FindHost(name))
        host->count = 0;
    LeaveTable();
}

bool HostLookupRanLate(const char* name) {
    TakeTable();
    const KnownHost* host = FindHost(name);
    const bool late = host && host->ranLate;
    LeaveTable();
    return late;
}

void ReleaseHostLookups(bool inChild) {
    if (inChild)
        LeaveTable();
    for (KnownHost& host : KnownHosts) {
        if (host.lookup && !inChild)
            EndLookup(host.lookup);
        host.lookup = nullptr;
        host.waiters = 0;
        if (host.count == 0)
            host.name[0] = '\0';
    }
}

} // namespace comm
