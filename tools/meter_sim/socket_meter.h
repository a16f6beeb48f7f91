// SPDX-License-Identifier: MIT
// The simulated meter where no pseudo-terminal exists (Windows): a TCP
// listener that answers the meter's dialogue itself, as a device server in
// raw mode with a meter behind it would, so that a driver pointed at its
// socket:// URL reads it. One client at a time; the next connection is taken
// when the one before closes. It answers each command line with FormatReply
// of the configured values (or the configured reply), at once: no faults, no
// drift, no pacing.
#pragma once

#include "meter_sim.h"

#include <string>

struct SocketMeter;

// Listens at config.listenAddress and starts answering on a thread of its
// own. Null, with error, when the address cannot be taken.
SocketMeter* StartSocketMeter(const SimConfig& config, std::string& error);

// "socket://127.0.0.1:41234": the URL that reaches it, with the port it got.
std::string SocketMeterUrl(const SocketMeter* meter);

// Closes the client's connection, if any, and stops listening.
void StopSocketMeter(SocketMeter* meter);

// What of config this meter cannot serve (a fault, a link, a titration ...),
// named by its option; empty when it serves all of it.
std::string SocketMeterRefuses(const SimConfig& config);
