// SPDX-License-Identifier: MIT
// The addresses of the host names that network devices are reached at,
// written once over the lookups of net_socket.h for every system. A name is
// looked up once per process, and again only after its addresses failed: a
// slow name server must not lengthen every reading. A lookup that runs out
// of an open's time goes on, and the next open of that name waits for it
// rather than start another, so that a name server slower than the bound
// makes a reading fail once, not every reading for good.
#pragma once

#include "device_url.h"
#include "net_socket.h"

#include <cstdint>

namespace comm {

// The addresses of the url's host: its numeric address, the ones known, or
// those of a lookup that answers by untilNs (on ClockNs). Returns 0 with 1 to
// AddressLimit addresses in count; OpenNoSuchDevice for a name that is not
// known; OpenFailed when the lookup did not answer in time (it goes on) or
// the system failed.
int16_t FindAddresses(const DeviceUrl& url, int64_t untilNs, NetAddress (&addresses)[AddressLimit], int& count);

// Forgets the addresses of the name after they all failed: the server may
// have moved, and the next open looks the name up again.
void ForgetHost(const char* name);

// Whether the last open that looked the name up ran out of time before the
// answer came (the lookup goes on; a later open takes its answer).
bool HostLookupRanLate(const char* name);

// Lets go of the lookups still kept: at the unload step each is ended; in a
// child after fork, where the parent's resolver threads do not run, each is
// forgotten untouched. The addresses found stay known.
void ReleaseHostLookups(bool inChild);

} // namespace comm
