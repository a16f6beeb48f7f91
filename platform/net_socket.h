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
    LookupTimedOut = -2,   // no answer within the limit
    LookupFailed = -3,     // any other failure
};

// Looks the host name up in the system's resolver, waiting at most limitMs.
// On LookupFound fills addresses with 1 to AddressLimit entries and sets
// count. A lookup that runs out of time goes on in the background and is
// forgotten; it never delays a later call.
LookupResult LookUpHost(const char* name, uint32_t limitMs, NetAddress addresses[AddressLimit], int& count);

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

// Lets go of what the sockets of this library still hold in the system
// (lookups that finished after their limit); for the unload step.
void ReleaseSockets();

} // namespace comm
