// SPDX-License-Identifier: MIT
// Pure parser of the names of network devices: "socket://HOST:PORT" (raw
// TCP) and "rfc2217://HOST:PORT" (Telnet with COM-port control). HOST is an
// IPv4 address, an IPv6 address in brackets or a host name. Nothing is
// looked up and no device is touched.
#pragma once

#include <cstdint>

namespace comm {

enum class NetProtocol : uint8_t {
    Raw,     // the bytes as they are
    Rfc2217, // Telnet, binary both ways, line settings sent to the server
};

enum class HostForm : uint8_t {
    Name, // to be looked up
    Ipv4, // Address[0..3]
    Ipv6, // Address[0..15]
};

// A DNS name has at most 253 characters.
constexpr int HostNameLimit = 253;

struct DeviceUrl {
    NetProtocol Protocol;
    HostForm Form;
    uint8_t Address[16];          // the numeric address, network order
    char Host[HostNameLimit + 1]; // the host as written (no brackets), NUL-terminated
    uint16_t Port;                // 1 to 65535
};

// True when text starts with a scheme and "://", that is when it names a
// network device rather than a device path, whether or not it is a good one.
bool LooksLikeDeviceUrl(const char* text);

// Parses the whole text into url. Returns null when it is accepted; else a
// short reason ("port missing", "unknown scheme", ...), leaving url as it was.
const char* ParseDeviceUrl(const char* text, DeviceUrl& url);

} // namespace comm
