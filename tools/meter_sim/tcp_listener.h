// SPDX-License-Identifier: MIT
// The simulated meter on the network: a TCP listener that serves a serial
// device raw (the bytes as they are), as a serial device server does, so that
// a driver can be pointed at socket://HOST:PORT with no server installed. One
// client at a time; the next connection is taken when the one before closes.
#pragma once

#include <cstdint>
#include <string>

struct TcpListener;

// Binds and listens at the address (numeric or a host name) and serves the
// device at devicePath on a thread of its own: each client gets the device
// opened afresh, with what it received while nobody listened dropped, and
// loses its connection when the device hangs up. Returns null and sets error
// when the address cannot be taken.
TcpListener* StartTcpListener(const std::string& address, const std::string& devicePath, std::string& error);

// The URL that reaches the listener, with the port it got:
// "socket://127.0.0.1:41234", "socket://[::1]:41234".
std::string ListenerUrl(const TcpListener* listener);

// Closes the client's connection, if any, and stops listening.
void StopTcpListener(TcpListener* listener);
