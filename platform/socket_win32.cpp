// SPDX-License-Identifier: MIT
// TCP sockets on Windows: Winsock, started on first use, and host names
// looked up on a thread of their own so that a name server that does not
// answer costs no more than the limit. Every wait is a select() with a
// timeout; select, unlike WSAPoll on older systems, reports a refused
// connection.
#include "comm.h"
#include "net_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <windows.h>
// After both, which declare what it builds on.
#include <mstcpip.h>

#include <cstdlib>
#include <cstring>

// After the system's socket headers, which it builds on.
#include "socket_address.h"

namespace comm {

namespace {

constexpr int HostNameSize = 254;
constexpr int64_t NsPerMs = 1'000'000;
constexpr int64_t NsPerUs = 1'000;
constexpr int64_t NsPerSecond = 1'000'000'000;

bool WinsockStarted = false;

} // namespace

// One lookup, shared by its callers and its thread: the last of the two to
// let go frees it, so that callers that stop waiting leave the thread its memory.
struct HostLookup {
    volatile LONG holders; // 2 while both hold it
    HMODULE module;        // this library, kept loaded while the thread runs
    HANDLE thread;         // signalled once the lookup is done
    char name[HostNameSize];
    int status;
    int count;
    NetAddress addresses[AddressLimit];
};

namespace {

void LetGo(HostLookup* lookup) {
    if (::InterlockedDecrement(&lookup->holders) == 0)
        std::free(lookup);
}

bool StartWinsock() {
    WSADATA data;
    if (!WinsockStarted && ::WSAStartup(MAKEWORD(2, 2), &data) == 0)
        WinsockStarted = true;
    return WinsockStarted;
}

DWORD WINAPI LookUpOnItsOwnThread(LPVOID parameter) {
    auto* lookup = static_cast<HostLookup*>(parameter);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    lookup->status = ::getaddrinfo(lookup->name, nullptr, &hints, &found);
    if (lookup->status == 0) {
        lookup->count = TakeAddresses(found, lookup->addresses);
        ::freeaddrinfo(found);
    }
    const HMODULE module = lookup->module;
    LetGo(lookup);
    // The library may have been let go meanwhile: this thread held the last hold on it.
    ::FreeLibraryAndExitThread(module, 0);
    return 0;
}

LookupResult LookupOutcome(int status) {
    switch (status) {
    case 0:
        return LookupFound;
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case WSANO_RECOVERY:
        return LookupNoSuchHost;
    default:
        return LookupFailed;
    }
}

int16_t ConnectFailure(int error) {
    switch (error) {
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAEADDRNOTAVAIL:
    case WSAEAFNOSUPPORT:
        return OpenNoSuchDevice;
    case WSAEACCES:
        return OpenNoPermission;
    default:
        return OpenFailed;
    }
}

// Waits until the socket is readable (or, with forOutput, writable), has an
// error to report, or waitNs has passed. Returns 1, 0 when the time is up, or -1.
int SelectFor(SOCKET socket, bool forInput, bool forOutput, int64_t waitNs) {
    fd_set input, output, failed;
    FD_ZERO(&input);
    FD_ZERO(&output);
    FD_ZERO(&failed);
    if (forInput)
        FD_SET(socket, &input);
    if (forOutput)
        FD_SET(socket, &output);
    FD_SET(socket, &failed);
    // Rounded up, so that a wait never ends before its time and is then repeated.
    const int64_t us = waitNs > 0 ? (waitNs + NsPerUs - 1) / NsPerUs : 0;
    timeval timeout{static_cast<long>(us / 1'000'000), static_cast<long>(us % 1'000'000)};
    const int ready = ::select(0, &input, &output, &failed, &timeout);
    return ready == SOCKET_ERROR ? -1 : ready > 0 ? 1 : 0;
}

} // namespace

HostLookup* StartLookup(const char* name) {
    const size_t length = std::strlen(name);
    if (length >= HostNameSize || !StartWinsock())
        return nullptr;
    auto* lookup = static_cast<HostLookup*>(std::calloc(1, sizeof(HostLookup)));
    // The thread holds the library until it ends, even once the host has let it go.
    const DWORD fromAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    if (!lookup ||
        !::GetModuleHandleExW(fromAddress, reinterpret_cast<LPCWSTR>(&LookUpOnItsOwnThread), &lookup->module)) {
        std::free(lookup);
        return nullptr;
    }
    std::memcpy(lookup->name, name, length);
    lookup->holders = 2;
    lookup->thread = ::CreateThread(nullptr, 0, LookUpOnItsOwnThread, lookup, 0, nullptr);
    if (!lookup->thread) {
        ::FreeLibrary(lookup->module);
        std::free(lookup);
        return nullptr;
    }
    return lookup;
}

bool AwaitLookup(HostLookup* lookup, int64_t untilNs) {
    const int64_t left = untilNs - ClockNs();
    // Rounded up, so that a wait never ends before its time.
    const DWORD ms = left > 0 ? static_cast<DWORD>((left + NsPerMs - 1) / NsPerMs) : 0;
    return ::WaitForSingleObject(lookup->thread, ms) == WAIT_OBJECT_0;
}

LookupResult LookupAnswer(const HostLookup* lookup, NetAddress addresses[AddressLimit], int& count) {
    const LookupResult result = LookupOutcome(lookup->status);
    if (result != LookupFound)
        return result;
    count = lookup->count;
    std::memcpy(addresses, lookup->addresses, sizeof lookup->addresses);
    return count > 0 ? LookupFound : LookupNoSuchHost;
}

void EndLookup(HostLookup* lookup) {
    ::CloseHandle(lookup->thread);
    LetGo(lookup);
}

SocketHandle ConnectSocket(const NetAddress& address, uint16_t port, uint32_t limitMs, int16_t& failure) {
    if (!StartWinsock()) {
        failure = OpenFailed;
        return NoSocket;
    }
    sockaddr_storage storage{};
    const int size = MakeSocketAddress(address, port, storage);
    const SOCKET socket = ::socket(storage.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        failure = ConnectFailure(::WSAGetLastError());
        return NoSocket;
    }
    // Commands are a few bytes, sent at once: no waiting to fill a segment. A
    // program that the host starts does not inherit the connection.
    u_long nonBlocking = 1;
    const BOOL on = TRUE;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0 ||
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
        !::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0)) {
        failure = OpenFailed;
        ::closesocket(socket);
        return NoSocket;
    }
    int error = 0;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&storage), size) != 0) {
        error = ::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            // Writable: connected; an error: refused or unreachable, in SO_ERROR.
            int errorSize = sizeof error;
            const int ready = SelectFor(socket, false, true, limitMs * NsPerMs);
            if (ready == 0)
                error = WSAETIMEDOUT;
            else if (ready < 0 ||
                     ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &errorSize) != 0)
                error = ::WSAGetLastError();
        }
    }
    if (error != 0) {
        failure = ConnectFailure(error);
        ::closesocket(socket);
        return NoSocket;
    }
    // Every segment acknowledged at once, for the socket's life: the system's
    // counterpart of a quick acknowledgement. Systems without it refuse, harmlessly.
    DWORD everySegment = 1;
    DWORD returned = 0;
    ::WSAIoctl(socket, SIO_TCP_SET_ACK_FREQUENCY, &everySegment, sizeof everySegment, nullptr, 0, &returned, nullptr,
               nullptr);
    return static_cast<SocketHandle>(socket);
}

int SendBytes(SocketHandle socket, const uint8_t* bytes, int count) {
    const int sent = ::send(static_cast<SOCKET>(socket), reinterpret_cast<const char*>(bytes), count, 0);
    if (sent != SOCKET_ERROR)
        return sent;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

int ReceiveBytes(SocketHandle socket, uint8_t* bytes, int count) {
    const int taken = ::recv(static_cast<SOCKET>(socket), reinterpret_cast<char*>(bytes), count, 0);
    if (taken > 0)
        return taken;
    if (taken == 0)
        return -1; // the peer closed the connection
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

// The acknowledgement frequency that the connection set does it.
void AcknowledgeNow(SocketHandle) {}

int WaitSocket(SocketHandle socket, bool forInput, bool forOutput, int64_t waitNs) {
    // select may wake a little early on a coarse timer: the wait goes on to its end.
    const int64_t end = ClockNs() + waitNs;
    for (;;) {
        const int64_t left = end - ClockNs();
        const int ready = SelectFor(static_cast<SOCKET>(socket), forInput, forOutput, left > 0 ? left : 0);
        if (ready != 0 || left <= 0)
            return ready;
    }
}

int64_t ClockNs() {
    LARGE_INTEGER count, frequency;
    ::QueryPerformanceCounter(&count);
    ::QueryPerformanceFrequency(&frequency);
    const int64_t ticks = count.QuadPart;
    const int64_t perSecond = frequency.QuadPart;
    return ticks / perSecond * NsPerSecond + ticks % perSecond * NsPerSecond / perSecond;
}

void CloseSocket(SocketHandle socket) { ::closesocket(static_cast<SOCKET>(socket)); }

} // namespace comm
