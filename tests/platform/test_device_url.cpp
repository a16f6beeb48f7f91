// SPDX-License-Identifier: MIT
// The parser of network device names.
#include "device_url.h"
#include "param_names.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using Bytes = std::array<uint8_t, 16>;

// Each row gives a text to parse and the fields it must yield; the first test parses every such
// row and compares field by field. A second table holds texts that must be refused, each with its
// exact reason, and a last test covers the cheaper question of whether a text has the shape of a
// URL at all.
struct AcceptedUrl {
    const char* text;
    comm::NetProtocol protocol;
    comm::HostForm form;
    const char* host;
    // Bytes are in the order the address is written, the IPv4 ones in the first four places. A
    // shorter list leaves the rest zero, so {0xfe, 0x80} is all of fe80::.
    Bytes address; // meaningful for the numeric forms
    uint16_t port;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a row would be printed as raw bytes.
void PrintTo(const AcceptedUrl& accepted, std::ostream* out) { *out << '"' << accepted.text << '"'; }

constexpr auto Raw = comm::NetProtocol::Raw;
constexpr auto Telnet = comm::NetProtocol::Rfc2217;
constexpr auto Name = comm::HostForm::Name;
constexpr auto V4 = comm::HostForm::Ipv4;
constexpr auto V6 = comm::HostForm::Ipv6;

class AcceptedDeviceUrl : public testing::TestWithParam<AcceptedUrl> {};

TEST_P(AcceptedDeviceUrl, GivesProtocolHostAndPort) {
    const AcceptedUrl& expected = GetParam();
    comm::DeviceUrl url{};
    // The fill makes a field the parser forgets to write show up as junk, where a zeroed struct
    // could match an expected 0 by luck.
    std::memset(&url, 0x5A, sizeof url);
    // A null result means success. The test stops here on a refusal, as the fields would then say
    // nothing.
    ASSERT_EQ(comm::ParseDeviceUrl(expected.text, url), nullptr);
    EXPECT_TRUE(comm::LooksLikeDeviceUrl(expected.text));
    EXPECT_EQ(url.Protocol, expected.protocol);
    EXPECT_EQ(url.Form, expected.form);
    EXPECT_STREQ(url.Host, expected.host);
    EXPECT_EQ(url.Port, expected.port);
    // For a host name the size is 0 and the comparison passes whatever the address holds.
    const size_t size = expected.form == V4 ? 4 : expected.form == V6 ? 16 : 0;
    EXPECT_EQ(std::memcmp(url.Address, expected.address.data(), size), 0);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceUrl, AcceptedDeviceUrl,
    testing::Values(
        AcceptedUrl{"socket://127.0.0.1:4001", Raw, V4, "127.0.0.1", {127, 0, 0, 1}, 4001},
        AcceptedUrl{"rfc2217://lab-box:4001", Telnet, Name, "lab-box", {}, 4001},
        AcceptedUrl{"RFC2217://Lab-Box.example.org.:1", Telnet, Name, "Lab-Box.example.org.", {}, 1},
        AcceptedUrl{"Socket://255.255.255.255:65535", Raw, V4, "255.255.255.255", {255, 255, 255, 255}, 65535},
        AcceptedUrl{"socket://0.0.0.0:00080", Raw, V4, "0.0.0.0", {0, 0, 0, 0}, 80},
        AcceptedUrl{"socket://[::1]:7000", Raw, V6, "::1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 7000},
        AcceptedUrl{"rfc2217://[::]:2217", Telnet, V6, "::", {}, 2217},
        AcceptedUrl{"socket://[fe80::]:9", Raw, V6, "fe80::", {0xfe, 0x80}, 9},
        AcceptedUrl{"socket://[2001:DB8:0:0:1:0:0:ab]:22",
                    Raw,
                    V6,
                    "2001:DB8:0:0:1:0:0:ab",
                    {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0xab},
                    22},
        AcceptedUrl{"socket://[2001:db8::7:8]:22",
                    Raw,
                    V6,
                    "2001:db8::7:8",
                    {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 8},
                    22},
        AcceptedUrl{"socket://[1:2:3:4:5:6:7::]:22", Raw, V6,
                    "1:2:3:4:5:6:7::", Bytes{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}, 22},
        AcceptedUrl{"socket://[::ffff:192.0.2.33]:5",
                    Raw,
                    V6,
                    "::ffff:192.0.2.33",
                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 33},
                    5},
        AcceptedUrl{"socket://localhost:4001", Raw, Name, "localhost", {}, 4001},
        AcceptedUrl{"socket://my_box-2:4001", Raw, Name, "my_box-2", {}, 4001},
        AcceptedUrl{"socket://1.2.3.4x:4001", Raw, Name, "1.2.3.4x", {}, 4001}),
    PrintedName());

struct RefusedUrl {
    const char* text;
    const char* reason;
};

void PrintTo(const RefusedUrl& refused, std::ostream* out) { *out << '"' << refused.text << '"'; }

// A fixture of its own keeps the tables apart, since each TEST_P runs for every row instantiated
// on its fixture.
class RefusedDeviceUrl : public testing::TestWithParam<RefusedUrl> {};

TEST_P(RefusedDeviceUrl, GivesTheReasonAndChangesNothing) {
    comm::DeviceUrl url{};
    std::memset(&url, 0x5A, sizeof url);
    comm::DeviceUrl before = url;
    const char* reason = comm::ParseDeviceUrl(GetParam().text, url);
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, GetParam().reason);
    // A refusal must leave the caller's struct as it was, so the parser may not store the host and
    // then fail on the port.
    EXPECT_EQ(std::memcmp(&url, &before, sizeof url), 0);
}

// The rows keep only pointers into these strings, so they must outlive the tests. The 254 letters
// without a dot also make an overlong label, yet the expected reason is the length of the name:
// that check has to come first.
const std::string LongName = "socket://" + std::string(254, 'a') + ":1";
const std::string LongLabel = "socket://" + std::string(64, 'a') + ".box:1";

// Where a text has several faults, the row fixes which one is reported. Digits and dots alone
// count as IPv4, so 1.2.3.4.5 is a bad address and not a name. Eight groups leave nothing for ::
// to stand for, and a sixth port digit is out of range, not text after the port.
INSTANTIATE_TEST_SUITE_P(
    DeviceUrl, RefusedDeviceUrl,
    testing::Values(
        RefusedUrl{"/dev/ttyUSB0", "not a URL"}, RefusedUrl{"", "not a URL"}, RefusedUrl{"socket:/host:1", "not a URL"},
        RefusedUrl{"1socket://host:1", "not a URL"}, RefusedUrl{"tcp://host:4001", "unknown scheme"},
        RefusedUrl{"sockets://host:4001", "unknown scheme"}, RefusedUrl{"socket://host", "port missing"},
        RefusedUrl{"socket://host:", "port missing"}, RefusedUrl{"socket://[::1]", "port missing"},
        RefusedUrl{"socket://host:x1", "port not a number"}, RefusedUrl{"socket://host:-1", "port not a number"},
        RefusedUrl{"socket://host:0", "port out of range"}, RefusedUrl{"socket://host:65536", "port out of range"},
        RefusedUrl{"socket://host:123456", "port out of range"},
        RefusedUrl{"socket://host:4001/", "text after the port"},
        RefusedUrl{"socket://host:4001?logging=debug", "text after the port"},
        RefusedUrl{"socket://host:4001 ", "text after the port"}, RefusedUrl{"socket://:4001", "host missing"},
        RefusedUrl{"socket://::1:4001", "IPv6 address without brackets"},
        RefusedUrl{"socket://[::1:4001", "']' missing"}, RefusedUrl{"socket://[::1]x:4001", "text after ']'"},
        RefusedUrl{"socket://[]:4001", "bad IPv6 address"},
        RefusedUrl{"socket://[1:2:3:4:5:6:7:8:9]:1", "bad IPv6 address"},
        RefusedUrl{"socket://[1:2:3:4:5:6:7]:1", "bad IPv6 address"},
        RefusedUrl{"socket://[1::2::3]:1", "bad IPv6 address"}, RefusedUrl{"socket://[12345::]:1", "bad IPv6 address"},
        RefusedUrl{"socket://[::g]:1", "bad IPv6 address"}, RefusedUrl{"socket://[1:]:1", "bad IPv6 address"},
        RefusedUrl{"socket://[1:2:3:4:5:6:7:8::]:1", "bad IPv6 address"},
        RefusedUrl{"socket://[::1.2.3.4:5]:1", "bad IPv6 address"},
        RefusedUrl{"socket://[fe80::1%eth0]:1", "bad IPv6 address"},
        RefusedUrl{"socket://256.1.1.1:1", "bad IPv4 address"}, RefusedUrl{"socket://1.2.3:1", "bad IPv4 address"},
        RefusedUrl{"socket://1.2.3.4.5:1", "bad IPv4 address"}, RefusedUrl{"socket://01.2.3.4:1", "bad IPv4 address"},
        RefusedUrl{"socket://1..3.4:1", "bad IPv4 address"}, RefusedUrl{"socket://user@host:1", "bad host name"},
        RefusedUrl{"socket://-box:1", "bad host name"}, RefusedUrl{"socket://a..b:1", "bad host name"},
        RefusedUrl{LongLabel.c_str(), "bad host name"}, RefusedUrl{LongName.c_str(), "host name too long"}),
    PrintedName());

TEST(DeviceUrl, DevicePathsAreNotUrls) {
    // A colon alone is not enough, as the by-id path shows.
    for (const char* path : {"/dev/ttyS0", "COM2", "/dev/serial/by-id/usb-x:y", "relative/path", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(comm::LooksLikeDeviceUrl(path));
    }
    EXPECT_FALSE(comm::LooksLikeDeviceUrl(nullptr));
    // The scheme need not be a known one: the parser refuses tcp with "unknown scheme", but the
    // text still counts as a URL and not as a device path.
    EXPECT_TRUE(comm::LooksLikeDeviceUrl("tcp://host:1"));
}

} // namespace
