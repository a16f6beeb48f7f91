// SPDX-License-Identifier: MIT
#include "listen_address.h"

#include <charconv>

// Finds the colon before the port, takes the host from what precedes it and checks the digits
// last. An error may therefore leave host already overwritten, while port changes only on success.
std::string SplitListenAddress(const std::string& text, std::string& host, uint16_t& port) {
    std::size_t colon;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos)
            return "the IPv6 address lacks its ']'";
        if (close + 1 >= text.size() || text[close + 1] != ':')
            return "a ':' and the port must follow the ']'";
        host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        // Splitting at the last colon turns "::1:4001" into host "::1", whose own colons then get
        // it refused.
        colon = text.rfind(':');
        if (colon == std::string::npos)
            return "the port is missing (HOST:PORT)";
        host = text.substr(0, colon);
        if (host.find(':') != std::string::npos)
            return "an IPv6 address goes in brackets: [ADDRESS]:PORT";
    }
    if (host.empty())
        return "the host is missing (HOST:PORT)";
    const std::string digits = text.substr(colon + 1);
    unsigned value = 0;
    // from_chars skips no spaces and takes no sign for an unsigned value; the end check refuses
    // trailing text, as in "40x".
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size() || value > 65535)
        return "the port must be a number from 0 (any free one) to 65535";
    port = static_cast<uint16_t>(value);
    return {};
}
