// SPDX-License-Identifier: MIT
// The address a simulated meter listens at for its TCP clients, as the
// command line gives it. Pure, for every platform's listener.
#pragma once

#include <cstdint>
#include <string>

// Splits "HOST:PORT" ("[::1]:4001" for IPv6) into its host and a port of 0
// (any free one) to 65535. Returns an empty text when it is good, else what
// is wrong with it.
std::string SplitListenAddress(const std::string& text, std::string& host, uint16_t& port);
