// SPDX-License-Identifier: MIT
// The addresses of net_socket.h beside the system's own socket addresses, for
// the socket backends of every system. Include it after the system's socket
// headers (netdb.h and netinet/in.h, or ws2tcpip.h), which declare addrinfo,
// sockaddr_in6 and htons alike on each.
#pragma once

#include "net_socket.h"

#include <cstring>

namespace comm {

// Copies the TCP addresses of the resolver's answer, in its order; returns how many.
inline int TakeAddresses(const addrinfo* found, NetAddress addresses[AddressLimit]) {
    int count = 0;
    for (const addrinfo* at = found; at && count < AddressLimit; at = at->ai_next) {
        NetAddress& address = addresses[count];
        if (at->ai_family == AF_INET) {
            address.Family = 4;
            std::memcpy(address.Bytes, &reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr, 4);
            ++count;
        } else if (at->ai_family == AF_INET6) {
            address.Family = 6;
            std::memcpy(address.Bytes, &reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr, 16);
            ++count;
        }
    }
    return count;
}

// Fills storage with the address and port; returns the size of what it holds.
inline int MakeSocketAddress(const NetAddress& address, uint16_t port, sockaddr_storage& storage) {
    storage = sockaddr_storage{};
    if (address.Family == 4) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(&v4.sin_addr, address.Bytes, 4);
        return sizeof v4;
    }
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    std::memcpy(&v6.sin6_addr, address.Bytes, 16);
    return sizeof v6;
}

} // namespace comm
