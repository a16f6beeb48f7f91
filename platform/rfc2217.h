// SPDX-License-Identifier: MIT
// The part of Telnet and its COM-port control option (RFC 854, 856, 2217)
// that a client of a meter needs, as pure functions over bytes: the requests
// a client sends on connecting, the line settings and purges it sends, the
// escaping of data, and the splitting of what a server sends into data and
// Telnet sequences. The client asks for BINARY both ways (so that a CR goes
// as it is) and offers COM-PORT-OPTION; it refuses every other option and
// never waits for an acknowledgement. No I/O here.
#pragma once

#include "comm.h"

#include <cstddef>
#include <cstdint>

namespace comm {

namespace telnet {

constexpr uint8_t Se = 240;   // end of sub-negotiation
constexpr uint8_t Sb = 250;   // start of sub-negotiation
constexpr uint8_t Will = 251; // the sender will use an option
constexpr uint8_t Wont = 252;
constexpr uint8_t Do = 253; // the sender asks the receiver to use an option
constexpr uint8_t Dont = 254;
constexpr uint8_t Iac = 255; // starts every command; doubled, a data byte 255

constexpr uint8_t Binary = 0;
constexpr uint8_t ComPort = 44;

// COM-PORT-OPTION commands from client to server; the server acknowledges
// each with the same number plus 100.
constexpr uint8_t SetBaudRate = 1;
constexpr uint8_t SetDataSize = 2;
constexpr uint8_t SetParity = 3;
constexpr uint8_t SetStopSize = 4;
constexpr uint8_t SetControl = 5;
constexpr uint8_t PurgeData = 12;

// Values of SET-CONTROL and PURGE-DATA.
constexpr uint8_t NoFlowControl = 1;
constexpr uint8_t PurgeReceived = 1; // what the server received from the device and holds
constexpr uint8_t PurgeToSend = 2;   // what the server holds for the device

} // namespace telnet

// WILL BINARY, DO BINARY, WILL COM-PORT-OPTION: what the client sends first.
constexpr size_t GreetingSize = 9;
void EncodeGreeting(uint8_t out[GreetingSize]);

// At most this many bytes for all the line settings of one DCB: the baud
// rate's four value bytes may each be doubled, the other values never are.
constexpr size_t LineSettingsLimit = (4 + 2 * 4 + 2) + 4 * 7;

// SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE and SET-CONTROL (no
// flow control) for the settings of dcb (its Id is not looked at), in that
// order. Returns the number of bytes written to out, or 0 when dcb holds a
// setting that the option cannot say (out unchanged).
size_t EncodeLineSettings(const DCB& dcb, uint8_t out[LineSettingsLimit]);

// PURGE-DATA with telnet::PurgeReceived or telnet::PurgeToSend.
constexpr size_t PurgeSize = 7;
void EncodePurge(uint8_t which, uint8_t out[PurgeSize]);

// Copies data to out with each byte 255 doubled; out holds 2 * count bytes.
// Returns the number of bytes written.
size_t EscapeData(const uint8_t* data, size_t count, uint8_t* out);

// Where the splitting of the server's bytes stands between two calls.
struct TelnetReader {
    uint8_t Phase; // 0 at the start of a connection
    uint8_t Verb;  // WILL, WONT, DO or DONT while its option byte is awaited
};

// Replies to count received bytes take at most count + ReplySlack bytes: a
// sequence split between two calls is answered when its last byte comes.
constexpr size_t ReplySlack = 2;

struct SplitCounts {
    size_t Data;    // bytes written to data
    size_t Replies; // bytes written to replies
};

// Takes count bytes that the server sent, in order, continuing where the
// last call left reader. Data bytes (a doubled 255 as one) go to data, which
// holds count bytes. Commands and sub-negotiations (the server's
// acknowledgements and notices) are dropped; the refusals of options that
// the server offers or asks for go to replies, which holds count + ReplySlack
// bytes, to be sent back as they are.
SplitCounts SplitReceived(TelnetReader& reader, const uint8_t* bytes, size_t count, uint8_t* data, uint8_t* replies);

// Whether bytes that came on a raw connection hold Telnet negotiation: a 255
// followed by WILL, WONT, DO, DONT or SB. Such a server is set to Telnet mode,
// and its negotiation must never be taken for data. Any other 255 is data (two
// in a row are a pair). afterIac carries a 255 that ended the bytes before.
bool HoldsNegotiation(const uint8_t* bytes, size_t count, bool& afterIac);

} // namespace comm
