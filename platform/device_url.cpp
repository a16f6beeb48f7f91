// SPDX-License-Identifier: MIT
// Parser of the names of network devices.
#include "device_url.h"

#include <cstddef>
#include <cstring>

namespace comm {

namespace {

constexpr int LabelLimit = 63;
constexpr int PortDigitsLimit = 5;
constexpr uint32_t PortLimit = 65535;

struct Scheme {
    const char* name;
    NetProtocol protocol;
};

// Names stay in lower case here, because SameScheme lowers only the letters of the text it
// compares with them.
constexpr Scheme Schemes[] = {{"socket", NetProtocol::Raw}, {"rfc2217", NetProtocol::Rfc2217}};

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    const char lower = LowerCase(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Length of the scheme at text (a letter, then letters, digits, '+', '-',
// '.') when "://" follows it, else 0.
size_t SchemeLength(const char* text) {
    if (!IsLetter(text[0]))
        return 0;
    size_t length = 1;
    while (IsLetter(text[length]) || IsDigit(text[length]) || text[length] == '+' || text[length] == '-' ||
           text[length] == '.')
        ++length;
    return std::strncmp(text + length, "://", 3) == 0 ? length : 0;
}

bool SameScheme(const char* text, size_t length, const char* name) {
    // With the lengths equal, the loop below stays inside name, which must be in lower case
    // already.
    if (std::strlen(name) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (LowerCase(text[i]) != name[i])
            return false;
    return true;
}

// Dotted quad: four decimal parts 0 to 255, no leading zeros (which some
// systems read as octal).
bool ParseIpv4(const char* begin, const char* end, uint8_t out[4]) {
    const char* at = begin;
    for (int part = 0; part < 4; ++part) {
        // The dot is taken only before the second, third and fourth parts, so a leading one leaves
        // the first part without digits and fails below.
        if (part > 0 && (at == end || *at++ != '.'))
            return false;
        const char* first = at;
        unsigned value = 0;
        // Three digits at most keep value within 999; a fourth is left in place for the check
        // below to refuse.
        while (at < end && IsDigit(*at) && at - first < 3)
            value = value * 10 + static_cast<unsigned>(*at++ - '0');
        if (at == first || value > 255 || (*first == '0' && at - first > 1) || (at < end && IsDigit(*at)))
            return false;
        out[part] = static_cast<uint8_t>(value);
    }
    // Anything after the fourth part fails, as in "1.2.3.4.5" or "1.2.3.4.".
    return at == end;
}

// Eight groups of 1 to 4 hex digits, one "::" standing for one or more zero
// groups, and a dotted quad in place of the last two groups.
bool ParseIpv6(const char* begin, const char* end, uint8_t out[16]) {
    uint16_t groups[8] = {};
    int count = 0;
    int gap = -1; // groups before the "::"
    const char* at = begin;
    // A leading "::" has no group before it, which the loop would refuse as empty. "::" alone
    // skips the loop and gives sixteen zero bytes.
    if (end - at >= 2 && at[0] == ':' && at[1] == ':') {
        gap = 0;
        at += 2;
    }
    while (at < end) {
        const char* stop = at;
        bool dotted = false;
        while (stop < end && *stop != ':') {
            dotted = dotted || *stop == '.';
            ++stop;
        }
        if (dotted) {
            uint8_t quad[4];
            // A quad must end the address and fills two groups, so with more than six taken it
            // would run past the array.
            if (stop != end || count > 6 || !ParseIpv4(at, stop, quad))
                return false;
            groups[count++] = static_cast<uint16_t>(quad[0] << 8 | quad[1]);
            groups[count++] = static_cast<uint16_t>(quad[2] << 8 | quad[3]);
            at = stop;
            break;
        }
        // An empty group comes from a single leading ':' or from ":::". The count is checked
        // before the store below, which has room for eight.
        if (stop == at || stop - at > 4 || count == 8)
            return false;
        unsigned value = 0;
        for (; at < stop; ++at) {
            const int digit = HexValue(*at);
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groups[count++] = static_cast<uint16_t>(value);
        if (at == end)
            break;
        ++at; // the ':' after the group
        // A second ':' right here makes a "::", allowed once: in "1::2::3" nothing would tell how
        // many zeros each stands for.
        if (at < end && *at == ':') {
            if (gap >= 0)
                return false;
            gap = count;
            ++at;
        } else if (at == end) {
            return false; // a lone ':' at the end
        }
    }
    // Without a "::" all eight groups must be written; with one, at most seven, so that it stands
    // for at least one.
    if (gap < 0 ? count != 8 : count > 7)
        return false;
    const int zeros = 8 - count;
    // Groups before the gap keep their place and those after it move to the end. "fe80::1" has
    // count 2, gap 1 and zeros 6: output group 0 is fe80, 1 to 6 are zero and 7 is 1. The bytes go
    // out high one first.
    for (int i = 0, group = 0; i < 8; ++i) {
        const bool inGap = gap >= 0 && i >= gap && i < gap + zeros;
        const uint16_t value = inGap ? 0 : groups[group++];
        out[2 * i] = static_cast<uint8_t>(value >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(value & 0xFF);
    }
    return true;
}

// Labels of letters, digits, '-' and '_', 1 to 63 long, not starting with
// '-', separated by dots; one dot may end the name.
bool IsHostName(const char* begin, const char* end) {
    int label = 0;
    for (const char* at = begin; at < end; ++at) {
        const char c = *at;
        if (c == '.') {
            // An empty label is a leading dot or two in a row. A final dot passes, since nothing
            // after the loop looks at label.
            if (label == 0)
                return false;
            label = 0;
        } else if (IsLetter(c) || IsDigit(c) || c == '_' || (c == '-' && label > 0)) {
            if (++label > LabelLimit)
                return false;
        } else {
            return false;
        }
    }
    return end > begin;
}

bool OnlyDigitsAndDots(const char* begin, const char* end) {
    for (const char* at = begin; at < end; ++at)
        if (!IsDigit(*at) && *at != '.')
            return false;
    return true;
}

// Reads ":PORT" and the end of the text at `at`.
const char* ParsePort(const char* at, uint16_t& port) {
    if (*at != ':' || at[1] == '\0')
        return "port missing";
    ++at;
    uint32_t value = 0;
    int digits = 0;
    for (; IsDigit(*at); ++at) {
        // Leading zeros count as digits, so "000080" is refused, and value cannot overflow.
        if (++digits > PortDigitsLimit)
            return "port out of range";
        value = value * 10 + static_cast<uint32_t>(*at - '0');
    }
    if (digits == 0)
        return "port not a number";
    if (*at != '\0')
        return "text after the port";
    if (value == 0 || value > PortLimit)
        return "port out of range";
    port = static_cast<uint16_t>(value);
    return nullptr;
}

} // namespace

bool LooksLikeDeviceUrl(const char* text) { return text && SchemeLength(text) > 0; }

// Returns null on success, else a constant text with the reason. The work is done on a local copy,
// so url is unchanged after a refusal.
const char* ParseDeviceUrl(const char* text, DeviceUrl& url) {
    const size_t schemeLength = text ? SchemeLength(text) : 0;
    if (schemeLength == 0)
        return "not a URL";
    DeviceUrl parsed{};
    bool known = false;
    for (const Scheme& scheme : Schemes)
        if (SameScheme(text, schemeLength, scheme.name)) {
            parsed.Protocol = scheme.protocol;
            known = true;
        }
    if (!known)
        return "unknown scheme";

    const char* host = text + schemeLength + 3;
    const char* hostEnd = nullptr;
    const char* rest = nullptr;
    if (*host == '[') {
        ++host;
        hostEnd = std::strchr(host, ']');
        if (!hostEnd)
            return "']' missing";
        rest = hostEnd + 1;
        if (*rest != ':' && *rest != '\0')
            return "text after ']'";
        if (!ParseIpv6(host, hostEnd, parsed.Address))
            return "bad IPv6 address";
        parsed.Form = HostForm::Ipv6;
    } else {
        // Outside brackets only the port's ':' may appear, as the last group of "fe80::1" could as
        // well be a port.
        hostEnd = std::strchr(host, ':');
        if (!hostEnd)
            hostEnd = host + std::strlen(host);
        else if (std::strchr(hostEnd + 1, ':'))
            return "IPv6 address without brackets";
        rest = hostEnd;
        if (hostEnd == host)
            return "host missing";
        if (OnlyDigitsAndDots(host, hostEnd)) {
            if (!ParseIpv4(host, hostEnd, parsed.Address))
                return "bad IPv4 address";
            parsed.Form = HostForm::Ipv4;
        } else {
            if (hostEnd - host > HostNameLimit)
                return "host name too long";
            if (!IsHostName(host, hostEnd))
                return "bad host name";
            parsed.Form = HostForm::Name;
        }
    }
    if (const char* refused = ParsePort(rest, parsed.Port))
        return refused;
    // Copies the host as written, without brackets or terminator; what follows it in Host is still
    // zero from the initialisation.
    std::memcpy(parsed.Host, host, static_cast<size_t>(hostEnd - host));
    url = parsed;
    return nullptr;
}

} // namespace comm
