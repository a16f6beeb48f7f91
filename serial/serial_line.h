// SPDX-License-Identifier: MIT
// The serial line unit: access to COM1 to COM4 by port number 1 to 4.
// Every operation first checks the port number (and, except for opening and
// validating, that the port is open); otherwise it does nothing and gives its
// neutral result. Failures are reported only through results.
#pragma once

#include "short_text.h"

#include <cstdint>

struct PortEntry {
    bool Opened;           // opened by OpenPort and not closed since
    int16_t CommId;        // device id of the last successful open
    uint16_t InQueueSize;  // recorded only
    uint16_t OutQueueSize; // compared with the bytes waiting to go out
    bool LfEndsLine;       // true: lines end at LF and CR is ignored
};

constexpr int PortCount = 4;
constexpr PortEntry ClosedPort = {false, -1, 0, 0, false};

// Entry n - 1 belongs to port n. All four start as ClosedPort.
extern PortEntry PortTable[PortCount];

// What OpenComm gave at each port's last open attempt: the device id, or the
// negative cause of a failure (comm.h's OpenError); 0 before any. Entry n - 1
// belongs to port n. Only OpenPort writes it.
extern int16_t OpenResults[PortCount];

// Time limit of one ReadLine call, for every port.
constexpr int32_t ReadTimeoutMs = 1000;

// A reply that a port is owed: a meter may still answer the query of a
// reading whose line input ran out of time, and that late line must never be
// taken for the answer to another query. It is looked for until OwedForMs
// after its query; a reply later than that is taken as lost.
struct OwedReply {
    bool Owed;
    uint32_t QueryTick; // when the owed query's line input began, right after the query went out
};

// Entry n - 1 belongs to port n. All four start with nothing owed.
extern OwedReply RepliesOwed[PortCount];

constexpr uint32_t OwedForMs = 2 * static_cast<uint32_t>(ReadTimeoutMs);

// A line whose last byte came less than this long before the time limit, or
// less than twice the line's own pace between its bytes, was still arriving.
constexpr uint32_t ArrivingGapMs = 20;

// Bytes found waiting before a query are a stray line: it has gone quiet when
// nothing came for QuietLineMs; it is waited for no longer than StrayLineMs.
constexpr uint32_t QuietLineMs = 20;
constexpr uint32_t StrayLineMs = 100;

// How a line input ended.
enum class LineEnd : uint8_t {
    NotOpen,   // the port was not open: nothing was read
    EndByte,   // the line ended at its end byte
    TimeLimit, // the time limit passed first, after the line's bytes fell quiet: the line holds what had come
    Cut,       // the time limit passed while the line's bytes were still coming: the line holds what had come
    LineDown,  // the line went down: the line is empty
    Telnet,    // the same, because the line's raw network peer speaks Telnet
};

struct LineResult {
    LineEnd End;
    bool DiscardedLate; // a whole line was dropped as the late reply to an earlier query
};

// True when the validation text "COMn 19200,N,8,1" of the port is accepted.
// Does not look at whether the port is open.
bool PortValid(uint8_t port);

// Opens a closed, valid port with the given queue sizes in bytes. Returns true
// when this call opened it; false for a port that is already open (nothing
// changes then) or that could not be opened.
bool OpenPort(uint8_t port, uint16_t inQueueSize, uint16_t outQueueSize);

// Applies "COMn baud,PARITY,data,stop" to an open port; a refused text changes
// nothing. The parity character is upper-cased.
void SetPortParams(uint8_t port, int32_t baudRate, uint8_t dataBits, char parity, uint8_t stopBits);

// Empties a queue of an open port: 'I' receive, 'O' transmit, 'B' receive then
// transmit, either case; any other letter does nothing.
void FlushPort(uint8_t port, char queue);

// Closes an open port. When the device refuses to close, the port stays open.
void ClosePort(uint8_t port);

// Marks every port closed without a call to the platform: for a child process
// after fork, whose open devices were its parent's.
void ForgetPorts();

// One received byte, or NUL when none was waiting (or the line is down).
// Never waits: only a line input sets the deadline that lets the backend wait.
char ReadChar(uint8_t port);

// One attempt to hand the byte over; it is lost when the transmit queue is
// full or an error is pending.
void WriteCharNoWait(uint8_t port, char byte);

// Hands the byte over, polling until it is accepted or an error is pending.
void WriteChar(uint8_t port, char byte);

// Each byte of the text through WriteChar; a byte given up on is lost.
void WriteText(uint8_t port, const ShortText& text);

// Collects one edited line of printable bytes (at most maxLength) until the
// line end or until the first polling pass more than ReadTimeoutMs after the
// call began. The line is emptied first, whatever the port. While it runs the
// backend knows its deadline and waits in the system between bytes. When the
// line goes down (hang-up, vanished device, a transmit queue that does not
// move) it ends at once with the line empty.
void ReadLine(uint8_t port, ShortText& line, uint8_t maxLength, bool echo);

// Empties both queues of an open port before a query, so that the first line
// after the query can only be its answer. While the port is owed a reply, it
// first listens without sending until a whole line comes (the late reply,
// dropped) or the owed reply's time is over, then empties the queues again:
// a line that comes before a query was sent cannot answer it. Bytes that were
// waiting at the first flush, a stray line that may still be coming in, are
// waited out until the line is quiet (bounded) and flushed too. Afterwards
// nothing is owed. Returns true when a late line was dropped.
bool FlushForQuery(uint8_t port);

// ReadLine with echo off, for the reply to the query just sent (queried), or
// to none. A queried input that runs out of time leaves the port owed its
// reply; one that ends at the line end leaves nothing owed. An input for no
// query owes nothing of its own, but while the port is owed a reply the first
// whole line is that late reply: it is dropped, which settles it, and the
// input goes on within the same limit. When the time limit passes while the
// line's bytes are still coming (judged by the line's own pace), the line is
// cut: it is no reply.
LineResult ReadReply(uint8_t port, ShortText& line, uint8_t maxLength, bool queried);

// The late reply that the port was owed came outside a line input (a look at
// the line after the reading that gave up): nothing is owed any more.
void SettleOwedReply(uint8_t port);
