// SPDX-License-Identifier: MIT
// The TCP sockets that the network device stands on. One declaration; BSD
// sockets on POSIX, Winsock on Windows, chosen at link time. Every call is
// bounded: none waits longer than the limit it is given, and the ones
// without a limit never wait.
#pragma once

#include <cstdint>

namespace comm {

// A connected socket, or NoSocket.
using SocketHandle = intptr_t;
constexpr SocketHandle NoSocket = -1;

struct NetAddress {
    uint8_t Family;    // 4 or 6
    uint8_t Bytes[16]; // network order; the first 4 for IPv4
};

// Addresses of one host name that a connection tries, in the resolver's order.
constexpr int AddressLimit = 4;

enum LookupResult : int8_t {
    LookupFound = 0,
    LookupNoSuchHost = -1, // the name is not known
    LookupFailed = -2,     // any other failure
};

// A host name's lookup in the system's resolver. It runs on a thread of the
// system's own, so that a caller may stop waiting for it while it goes on.
struct HostLookup;

// Starts looking the name up; never waits. Returns the lookup, or null when
// the system refuses to start one.
HostLookup* StartLookup(const char* name);

// Waits until the lookup is done or ClockNs() reaches untilNs. Returns true
// once it is done. Several threads may wait for one lookup at once.
bool AwaitLookup(HostLookup* lookup, int64_t untilNs);

// The answer of a lookup that is done: LookupFound with 1 to AddressLimit
// addresses in count, in the resolver's order, or why none.
LookupResult LookupAnswer(const HostLookup* lookup, NetAddress addresses[AddressLimit], int& count);

// Lets go of a lookup that no one waits for. One that is done is freed; one
// still running is cancelled where the system can, else left to the system,
// which frees it once done (Windows) or keeps its few bytes (POSIX).
void EndLookup(HostLookup* lookup);

// Connects a TCP socket to the address and port within limitMs. Returns the
// socket, which never blocks, or NoSocket with failure set to an OpenError
// (OpenNoSuchDevice when nothing listens there, OpenFailed when the time is up).
SocketHandle ConnectSocket(const NetAddress& address, uint16_t port, uint32_t limitMs, int16_t& failure);

// Hands over as many of the bytes as the socket takes now. Returns the number
// taken (0 when it takes none now), or -1 when the connection failed.
int SendBytes(SocketHandle socket, const uint8_t* bytes, int count);

// Takes up to count bytes that arrived. Returns the number taken, 0 when none
// is waiting, or -1 when the peer closed the connection or it failed.
int ReceiveBytes(SocketHandle socket, uint8_t* bytes, int count);

// Acknowledges what arrived at once, where the system lets a socket ask for
// it (Linux forgets the request after a while, so it is made before each
// wait that follows a receive; Windows acknowledges every segment once the
// connection asked for it): a server that leaves Nagle on holds the rest of a
// reply back until its first segment is acknowledged, and a delayed
// acknowledgement costs 40 ms.
void AcknowledgeNow(SocketHandle socket);

// Waits at most waitNs until (with forInput) bytes arrive or the connection
// ends or fails, or (with forOutput) the socket takes bytes again. Returns 1
// when one of these happened, 0 when the time is up, -1 when the wait itself
// failed.
int WaitSocket(SocketHandle socket, bool forInput, bool forOutput, int64_t waitNs);

// The clock that GetTickCount is cut from, in nanoseconds.
int64_t ClockNs();

// Closes the socket; never waits.
void CloseSocket(SocketHandle socket);

} // namespace comm
