// SPDX-License-Identifier: MIT
// Telnet COM-port control: the bytes of each request as RFC 854, 856 and
// 2217 give them, and the splitting of what a server sends.
#include "param_names.h"
#include "rfc2217.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the Telnet COM-port code on byte sequences in memory, without a connection. One half
// compares what the encoders write (greeting, line settings, purge, escaped data) with bytes
// spelled out by hand. The other half feeds received bytes in chunks to SplitReceived, which parts
// data from commands and writes replies, and to HoldsNegotiation, which only tells whether a raw
// stream contains Telnet commands. Both keep state between chunks, so the chunks of a case must go
// in order to the same state. Byte results are compared as hex text, which keeps a failure
// readable.
std::string Hex(const Bytes& bytes) {
    std::string text;
    // Two hex digits, a space and the terminating zero fill the four bytes exactly; a longer
    // format would be cut short.
    char byte[4];
    for (const uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", b);
        text += byte;
    }
    return text;
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(Rfc2217Encoding, GreetingAsksForBinaryBothWaysAndOffersComPortControl) {
    // IAC WILL BINARY, IAC DO BINARY, IAC WILL COM-PORT-OPTION (44).
    const Bytes expected = {255, 251, 0, 255, 253, 0, 255, 251, 44};
    // EncodeGreeting returns no length, so the buffer size stands for it: the comparison also
    // holds GreetingSize to the nine bytes expected.
    Bytes out(comm::GreetingSize);
    comm::EncodeGreeting(out.data());
    EXPECT_EQ(Hex(out), Hex(expected));
}

// One DCB, its fields in the order Id, BaudRate, ByteSize, Parity, StopBits, and the whole byte
// sequence it must turn into.
struct SettingsCase {
    const char* name;
    comm::DCB dcb;
    Bytes expected; // empty: refused
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class Rfc2217LineSettings : public testing::TestWithParam<SettingsCase> {};

// IAC SB COM-PORT-OPTION <command> <value> IAC SE
Bytes Sub(uint8_t command, Bytes value) {
    Bytes bytes = {255, 250, 44, command};
    // The value goes in as it is, so a caller must double any 255 in it: a baud rate of 65535 is
    // passed as 0, 0, 255, 255, 255, 255.
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(255);
    bytes.push_back(240);
    return bytes;
}

// Builds the five requests in the order the encoder must keep: baud rate, data bits, parity, stop
// bits, then control value 1 for no flow control. The baud rate is four bytes, highest first, so
// 9600 (0x2580) is 0, 0, 0x25, 0x80. Parity and stop take the protocol's codes, not those of the
// DCB.
Bytes Settings(Bytes baud, uint8_t size, uint8_t parity, uint8_t stop) {
    Bytes all;
    for (const Bytes& part : {Sub(1, baud), Sub(2, {size}), Sub(3, {parity}), Sub(4, {stop}), Sub(5, {1})})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_P(Rfc2217LineSettings, AreSentInTheRecommendedOrderWithoutFlowControl) {
    const SettingsCase& c = GetParam();
    // The "largest" row needs the most room: 14 bytes for a baud rate with all four value bytes
    // doubled, and 7 for each of the other four requests, 42 in all. The 0xEE filler shows up in
    // the comparison if the returned size counts bytes that were not written.
    Bytes out(comm::LineSettingsLimit, 0xEE);
    const size_t size = comm::EncodeLineSettings(c.dcb, out.data());
    ASSERT_LE(size, comm::LineSettingsLimit);
    out.resize(size);
    EXPECT_EQ(Hex(out), Hex(c.expected));
}

// Parity: 1 none, 2 odd, 3 even, 4 mark, 5 space. Stop size: 1 one, 2 two, 3 one and a half.
INSTANTIATE_TEST_SUITE_P(
    Rfc2217, Rfc2217LineSettings,
    testing::Values(SettingsCase{"9600_8N1", {0, 9600, 8, 'N', 0}, Settings({0, 0, 0x25, 0x80}, 8, 1, 1)},
                    SettingsCase{"19200_7E2", {0, 19200, 7, 'E', 2}, Settings({0, 0, 0x4B, 0x00}, 7, 3, 2)},
                    SettingsCase{"300_5O1_5", {0, 300, 5, 'O', 1}, Settings({0, 0, 0x01, 0x2C}, 5, 2, 3)},
                    SettingsCase{"115200_6M1", {0, 115200, 6, 'M', 0}, Settings({0, 0x01, 0xC2, 0x00}, 6, 4, 1)},
                    SettingsCase{"4000000_8S2", {0, 4000000, 8, 'S', 2}, Settings({0, 0x3D, 0x09, 0x00}, 8, 5, 2)},
                    // Value bytes 255 are doubled inside the sub-negotiation.
                    SettingsCase{"65535_8N1", {0, 65535, 8, 'N', 0}, Settings({0, 0, 255, 255, 255, 255}, 8, 1, 1)},
                    SettingsCase{"largest",
                                 {0, 0xFFFFFFFF, 8, 'N', 0},
                                 Settings({255, 255, 255, 255, 255, 255, 255, 255}, 8, 1, 1)},
                    SettingsCase{"baud_0_asks_instead", {0, 0, 8, 'N', 0}, {}},
                    SettingsCase{"4_data_bits", {0, 9600, 4, 'N', 0}, {}},
                    SettingsCase{"9_data_bits", {0, 9600, 9, 'N', 0}, {}},
                    SettingsCase{"lower_case_parity", {0, 9600, 8, 'n', 0}, {}},
                    SettingsCase{"stop_code_3", {0, 9600, 8, 'N', 3}, {}}),
    PrintedName());

// The value tells the server which of its buffers to empty: 1 for what it has received from the
// device, 2 for what it has yet to send there.
TEST(Rfc2217Encoding, PurgeNamesTheServersBuffer) {
    const struct {
        uint8_t which;
        Bytes expected;
    } cases[] = {{comm::telnet::PurgeReceived, Sub(12, {1})}, {comm::telnet::PurgeToSend, Sub(12, {2})}};
    for (const auto& c : cases) {
        Bytes out(comm::PurgeSize);
        comm::EncodePurge(c.which, out.data());
        EXPECT_EQ(Hex(out), Hex(c.expected));
    }
}

TEST(Rfc2217Encoding, EscapingDoublesEachDataByte255Only) {
    const struct {
        Bytes data;
        Bytes expected;
    } cases[] = {
        {{}, {}},
        {Of("?RD pH\r"), Of("?RD pH\r")},
        {{255}, {255, 255}},
        {{0, 254, 255, 255, 1}, {0, 254, 255, 255, 255, 255, 1}},
    };
    for (const auto& c : cases) {
        // In the worst case every byte is 255 and the output is twice the input. The extra byte
        // keeps the buffer from being empty when there is no data. The last case turns 5 bytes
        // into 7.
        Bytes out(2 * c.data.size() + 1, 0xEE);
        out.resize(comm::EscapeData(c.data.data(), c.data.size(), out.data()));
        EXPECT_EQ(Hex(out), Hex(c.expected));
    }
}

// The output for all chunks joined together, so results can be compared however the input was cut.
struct Split {
    Bytes data;
    Bytes replies;
};

// Feeds the chunks in turn to one reader.
Split SplitChunks(const std::vector<Bytes>& chunks) {
    // One reader serves all chunks because it remembers an unfinished command or pair. With {1,
    // 255} and then {255, 2}, the second 255 completes the pair and gives one data byte; a fresh
    // reader for each chunk would lose that.
    comm::TelnetReader reader{};
    Split split;
    for (const Bytes& chunk : chunks) {
        Bytes data(chunk.size() + 1, 0xEE);
        // Replies can outgrow the chunk: a single byte may complete a command begun earlier and
        // call for a three-byte answer. ReplySlack covers that difference, so it must be at least
        // 2.
        Bytes replies(chunk.size() + comm::ReplySlack + 1, 0xEE);
        const comm::SplitCounts counts =
            comm::SplitReceived(reader, chunk.data(), chunk.size(), data.data(), replies.data());
        // These are EXPECT checks because GoogleTest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a Split.
        EXPECT_LE(counts.Data, chunk.size());
        EXPECT_LE(counts.Replies, chunk.size() + comm::ReplySlack);
        split.data.insert(split.data.end(), data.begin(), data.begin() + static_cast<long>(counts.Data));
        split.replies.insert(split.replies.end(), replies.begin(), replies.begin() + static_cast<long>(counts.Replies));
    }
    return split;
}

struct SplitCase {
    const char* name;
    std::vector<Bytes> chunks;
    Bytes data;
    Bytes replies;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class Rfc2217Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Rfc2217Split, KeepsDataAndRefusesForeignOptions) {
    const SplitCase& c = GetParam();
    const Split split = SplitChunks(c.chunks);
    EXPECT_EQ(Hex(split.data), Hex(c.data));
    EXPECT_EQ(Hex(split.replies), Hex(c.replies));
}

// What a device server sends on accepting a connection: WILL SGA, DO SGA,
// WILL ECHO, DONT ECHO, DO BINARY, WILL BINARY, DO COM-PORT-OPTION.
const Bytes ServerGreeting = {255, 251, 3,   255, 253, 3,   255, 251, 1,   255, 254,
                              1,   255, 253, 0,   255, 251, 0,   255, 253, 44};
// DONT SGA, WONT SGA, DONT ECHO.
const Bytes GreetingRefusals = {255, 254, 3, 255, 252, 3, 255, 254, 1};

// WILL is refused with DONT and DO with WONT, for the same option. BINARY in both directions and
// DO COM-PORT-OPTION get no reply, since the greeting already asked for or offered them, but WILL
// COM-PORT-OPTION is refused. WONT and DONT go unanswered. In "value_split_at_every_place" the two
// 255s after 101 are one value byte, the next 255 with 240 ends the sub-negotiation, and only 'z'
// is data.
INSTANTIATE_TEST_SUITE_P(
    Rfc2217, Rfc2217Split,
    testing::Values(
        SplitCase{"plain_reply", {Of("pH  7.02\r")}, Of("pH  7.02\r"), {}},
        SplitCase{"cr_stays_alone_in_binary", {Of("\r\n\r"), {0, 13}}, {13, 10, 13, 0, 13}, {}},
        SplitCase{"doubled_255", {{1, 255, 255, 2}}, {1, 255, 2}, {}},
        SplitCase{"doubled_255_split", {{1, 255}, {255, 2}}, {1, 255, 2}, {}},
        SplitCase{"server_greeting", {ServerGreeting}, {}, GreetingRefusals},
        SplitCase{"server_greeting_byte_by_byte",
                  [] {
                      // Cuts the greeting into 21 chunks of one byte, so each command spans three
                      // calls and its refusal may come only with the last.
                      std::vector<Bytes> chunks;
                      for (const uint8_t b : ServerGreeting)
                          chunks.push_back({b});
                      return chunks;
                  }(),
                  {},
                  GreetingRefusals},
        SplitCase{"foreign_options_refused",
                  {{255, 253, 24, 255, 251, 44, 255, 253, 31, 255, 251, 255}},
                  {},
                  {255, 252, 24, 255, 254, 44, 255, 252, 31, 255, 254, 255}},
        SplitCase{"wont_and_dont_unanswered", {{255, 252, 0, 255, 254, 0, 255, 252, 3, 255, 254, 44}}, {}, {}},
        // A baud rate acknowledgement (101) and a modem state notice (107), then data.
        SplitCase{"acknowledgements_dropped",
                  {{255, 250, 44, 101, 0, 0, 0x25, 0x80, 255, 240, 255, 250, 44, 107, 0, 255, 240, 'p', 'H'}},
                  Of("pH"),
                  {}},
        SplitCase{"doubled_255_in_a_value", {{255, 250, 44, 101, 0, 0, 255, 255, 255, 240, 'x'}}, Of("x"), {}},
        SplitCase{"value_split_at_every_place", {{255, 250, 44}, {101, 255}, {255}, {255}, {240, 'z'}}, Of("z"), {}},
        SplitCase{
            "one_byte_commands_dropped", {{'a', 255, 241, 'b', 255, 249, 'c', 255, 242, 255, 240}}, Of("abc"), {}},
        SplitCase{"unended_sub_negotiation_gives_way_to_a_command",
                  {{255, 250, 44, 1, 255, 251, 1, 'a'}},
                  Of("a"),
                  {255, 254, 1}},
        SplitCase{"negotiation_between_data",
                  {Of("pH "), {255, 251}, {1, '7', 255, 253}, {3}, Of(".02\r")},
                  Of("pH 7.02\r"),
                  Bytes{255, 254, 1, 255, 252, 3}}),
    PrintedName());

TEST(Rfc2217Split, EveryPlaceOfASplitGivesTheSameResult) {
    // The stream mixes data, negotiation, a doubled 255, an acknowledgement with doubled value
    // bytes and a one-byte command, 48 bytes in all, so the cuts below fall inside each kind.
    Bytes stream = Of("pH ");
    for (const Bytes& part : {ServerGreeting, Bytes{'7', 255, 255}, Sub(101, {0, 0, 255, 255, 255, 255}),
                              Bytes{255, 241, '.', 255, 253, 24}, Of("02\r")})
        stream.insert(stream.end(), part.begin(), part.end());
    const Split whole = SplitChunks({stream});
    // Pins the uncut result to literal bytes first; otherwise the loop could only show that all
    // splits agree, even on wrong data.
    ASSERT_EQ(Hex(whole.data), Hex(Bytes{'p', 'H', ' ', '7', 255, '.', '0', '2', '\r'}));
    // Tries each pair of cuts with first <= second, 1225 for 48 bytes. Equal cuts leave the middle
    // chunk empty, and cuts at either end leave an outer one empty, so empty input is covered too.
    for (size_t first = 0; first <= stream.size(); ++first)
        for (size_t second = first; second <= stream.size(); ++second) {
            SCOPED_TRACE(testing::Message() << "split at " << first << " and " << second);
            const auto at = [&](size_t i) { return stream.begin() + static_cast<long>(i); };
            const Split parts = SplitChunks(
                {Bytes(stream.begin(), at(first)), Bytes(at(first), at(second)), Bytes(at(second), stream.end())});
            // ASSERT ends the test at the first bad split; otherwise one fault could be reported
            // for hundreds of them.
            ASSERT_EQ(Hex(parts.data), Hex(whole.data));
            ASSERT_EQ(Hex(parts.replies), Hex(whole.replies));
        }
}

// What a raw connection received, in the chunks it came in, and whether it
// holds Telnet negotiation.
struct NegotiationCase {
    const char* name;
    std::vector<Bytes> chunks;
    bool negotiation;
};

void PrintTo(const NegotiationCase& c, std::ostream* out) { *out << c.name; }

class RawNegotiation : public testing::TestWithParam<NegotiationCase> {};

TEST_P(RawNegotiation, IsToldFromData) {
    // Carries over to the next call whether the last chunk ended in an open 255, so it must start
    // false and live as long as the connection.
    bool afterIac = false;
    bool found = false;
    // The call stands left of || so that it runs for each chunk, even after a match. The other way
    // round, short-circuiting would skip it and leave afterIac out of date.
    for (const Bytes& chunk : GetParam().chunks)
        found = comm::HoldsNegotiation(chunk.data(), chunk.size(), afterIac) || found;
    EXPECT_EQ(found, GetParam().negotiation);
}

// Only 255 followed by 250 to 254 counts as negotiation; 240, 241, 249 or a printable byte after
// it does not. A pair of 255s is used up together: in {'a', 255}, {255, 253} the second 255 closes
// the pair, so 253 is plain data. A lone 255 at the end is not reported, as its next byte is still
// to come.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawNegotiation,
    testing::Values(
        // What a device server in Telnet mode says first: DO COM-PORT-OPTION.
        NegotiationCase{"server_greeting", {{255, 253, 44}}, true},
        NegotiationCase{"will_after_data", {{'p', 'H', 255, 251, 1}}, true},
        NegotiationCase{"wont", {{255, 252, 3}}, true}, NegotiationCase{"dont", {{255, 254, 0}}, true},
        NegotiationCase{"sub_negotiation", {{255, 250, 44, 101, 0}}, true},
        NegotiationCase{"split_after_the_255", {Of("pH 7"), {255}, {253, 44}}, true},
        NegotiationCase{"reply_line", {Of("pH  7.02\r")}, false},
        NegotiationCase{"255_before_a_printable", {{255, '7', '.', '0', '2', '\r'}}, false},
        NegotiationCase{"255_before_se_or_a_one_byte_command", {{255, 240, 255, 241, 255, 249}}, false},
        NegotiationCase{"pair_of_255_before_will", {{255, 255, 251}}, false},
        NegotiationCase{"pair_split_between_chunks", {{'a', 255}, {255, 253}}, false},
        NegotiationCase{"255_at_the_end", {{'a', 255}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
