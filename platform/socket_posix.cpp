// SPDX-License-Identifier: MIT
// TCP sockets on POSIX: BSD sockets, and the resolver asked without blocking
// (getaddrinfo_a, whose own threads look the names up) so that a name server
// that does not answer costs no more than the limit.
#include "comm.h"
#include "net_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

// After the system's socket headers, which it builds on.
#include "socket_address.h"

namespace comm {

namespace {

constexpr int HostNameSize = 254;

} // namespace

// One lookup handed to the resolver. The resolver's own thread writes into it
// until the lookup is done, so it lives on the heap, where it stays valid
// even after the library is unloaded, and it is freed only once done.
struct HostLookup {
    gaicb request;
    addrinfo hints;
    char name[HostNameSize];
};

namespace {

constexpr int64_t NsPerMs = 1'000'000;
constexpr int64_t NsPerSecond = 1'000'000'000;

timespec Duration(int64_t ns) {
    return timespec{static_cast<time_t>(ns / NsPerSecond), static_cast<long>(ns % NsPerSecond)};
}

// Waits for the events until waitNs has passed, going on after a signal.
// Returns the events that came (0 when the time is up), or -1.
int PollFor(int fd, short events, int64_t waitNs) {
    const int64_t end = ClockNs() + waitNs;
    for (;;) {
        pollfd ready{fd, events, 0};
        const int64_t left = end - ClockNs();
        const timespec timeout = Duration(left > 0 ? left : 0);
        const int polled = ppoll(&ready, 1, &timeout, nullptr);
        if (polled >= 0)
            return polled == 0 ? 0 : ready.revents;
        if (errno != EINTR)
            return -1;
    }
}

int16_t ConnectFailure(int error) {
    switch (error) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
        return OpenNoSuchDevice;
    case EACCES:
    case EPERM:
        return OpenNoPermission;
    default:
        return OpenFailed;
    }
}

LookupResult LookupOutcome(int status) {
    switch (status) {
    case 0:
        return LookupFound;
    case EAI_NONAME:
    case EAI_FAIL:
        return LookupNoSuchHost;
    default:
        return LookupFailed;
    }
}

} // namespace

HostLookup* StartLookup(const char* name) {
    const size_t length = std::strlen(name);
    if (length >= HostNameSize)
        return nullptr;
    auto* lookup = static_cast<HostLookup*>(std::calloc(1, sizeof(HostLookup)));
    if (!lookup)
        return nullptr;
    std::memcpy(lookup->name, name, length);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_protocol = IPPROTO_TCP;
    lookup->request.ar_name = lookup->name;
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[1] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
        std::free(lookup);
        return nullptr;
    }
    return lookup;
}

bool AwaitLookup(HostLookup* lookup, int64_t untilNs) {
    const gaicb* list[1] = {&lookup->request};
    while (gai_error(&lookup->request) == EAI_INPROGRESS) {
        const int64_t left = untilNs - ClockNs();
        if (left <= 0)
            return false;
        const timespec wait = Duration(left);
        gai_suspend(list, 1, &wait);
    }
    return true;
}

LookupResult LookupAnswer(const HostLookup* lookup, NetAddress addresses[AddressLimit], int& count) {
    const LookupResult result = LookupOutcome(gai_error(const_cast<gaicb*>(&lookup->request)));
    if (result != LookupFound)
        return result;
    count = TakeAddresses(lookup->request.ar_result, addresses);
    return count > 0 ? LookupFound : LookupNoSuchHost;
}

void EndLookup(HostLookup* lookup) {
    const int state = gai_error(&lookup->request) == EAI_INPROGRESS ? gai_cancel(&lookup->request) : EAI_ALLDONE;
    if (state == EAI_NOTCANCELED)
        return;
    if (lookup->request.ar_result)
        freeaddrinfo(lookup->request.ar_result);
    std::free(lookup);
}

SocketHandle ConnectSocket(const NetAddress& address, uint16_t port, uint32_t limitMs, int16_t& failure) {
    sockaddr_storage storage{};
    const auto size = static_cast<socklen_t>(MakeSocketAddress(address, port, storage));
    // Close-on-exec from the start: a host that forks and execs on another thread never leaks it.
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) {
        failure = ConnectFailure(errno);
        return NoSocket;
    }
    // Commands are a few bytes, sent at once: no waiting to fill a segment.
    const int on = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        failure = OpenFailed;
        close(fd);
        return NoSocket;
    }
    int error = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&storage), size) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            socklen_t errorSize = sizeof error;
            const int ready = PollFor(fd, POLLOUT, limitMs * NsPerMs);
            // Writable without an error or a hang-up: connected; else the socket says why not.
            if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0 || ((ready & (POLLERR | POLLHUP)) != 0 &&
                                   getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0))
                error = errno;
            else if ((ready & (POLLERR | POLLHUP)) == 0)
                error = 0;
        }
    }
    if (error != 0) {
        failure = ConnectFailure(error);
        close(fd);
        return NoSocket;
    }
    return fd;
}

int SendBytes(SocketHandle socket, const uint8_t* bytes, int count) {
    // MSG_NOSIGNAL: a peer that has gone must not end the host program with SIGPIPE.
    const ssize_t sent = send(static_cast<int>(socket), bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (sent >= 0)
        return static_cast<int>(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

int ReceiveBytes(SocketHandle socket, uint8_t* bytes, int count) {
    const ssize_t taken = recv(static_cast<int>(socket), bytes, static_cast<size_t>(count), 0);
    if (taken > 0)
        return static_cast<int>(taken);
    if (taken == 0)
        return -1; // the peer closed the connection
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

void AcknowledgeNow(SocketHandle socket) {
    const int on = 1;
    setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

int WaitSocket(SocketHandle socket, bool forInput, bool forOutput, int64_t waitNs) {
    const auto events = static_cast<short>((forInput ? POLLIN : 0) | (forOutput ? POLLOUT : 0));
    const int ready = PollFor(static_cast<int>(socket), events, waitNs);
    return ready < 0 ? -1 : ready == 0 ? 0 : 1;
}

int64_t ClockNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * NsPerSecond + now.tv_nsec;
}

void CloseSocket(SocketHandle socket) {
    // Never retried: after close the descriptor is gone even when it reports EINTR.
    close(static_cast<int>(socket));
}

} // namespace comm
