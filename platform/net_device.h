// SPDX-License-Identifier: MIT
// The network transport (transport.h): a serial device server reached at
// "socket://HOST:PORT" (the bytes as they are) or "rfc2217://HOST:PORT"
// (Telnet with COM-port control). One TCP connection per open, as a port is
// opened and closed per reading. Written once over net_socket.h, for every
// system. What differs from a terminal device:
// - the open looks the host up (known_hosts.h: a name once per process,
//   again only after its addresses failed, a lookup that answers late kept
//   for the next open; a numeric address never) and connects, both within
//   NetOpenLimitMs; OpenBadName for a text that ParseDeviceUrl refuses,
//   OpenNoSuchDevice for an unknown host or a port where nothing listens,
//   OpenFailed when the time is up or the system fails;
// - over RFC 2217 the requests for BINARY and COM-port control go out at the
//   open, the line settings (and no flow control) at SetCommState, a purge of
//   the server's buffer at each flush; no answer is ever awaited. Over raw
//   TCP every setting is taken and nothing is sent;
// - the server closing the connection brings the line down, after the bytes
//   it sent before; a raw connection whose server speaks Telnet is down with
//   DownTelnet;
// - cbOutQue counts the bytes not yet sent, Telnet requests and doubled 255s
//   included.
#pragma once

#include "transport.h"

#include <cstdint>

namespace comm {

// Looking the host up and connecting take this long at most together: a
// server or a name server that does not answer must not stretch a reading
// beyond its own time limit.
constexpr uint32_t NetOpenLimitMs = 1000;

extern const Transport NetTransport;

} // namespace comm
