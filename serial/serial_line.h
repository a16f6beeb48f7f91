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

// A reply that a port is owed: the query of a reading whose line input ran
// out of time may still be answered, and that late line must not be taken
// as the answer to the next query.
struct OwedReply {
    bool Owed;
    uint32_t SinceTick; // when the line input that gave up ended
    uint32_t ReplyMs;   // how long the port's last whole reply took; 0: none seen yet
};

// Entry n - 1 belongs to port n. All four start with nothing owed.
extern OwedReply RepliesOwed[PortCount];

// How long after its line input gave up a late reply is still looked for.
constexpr uint32_t OwedForMs = 2 * static_cast<uint32_t>(ReadTimeoutMs);

// A dropped line that came within this long of the query is taken to be the
// reading's own reply from a meter back from silence, not the late one; while
// no reply of the port has been seen.
constexpr uint32_t PromptReplyMs = static_cast<uint32_t>(ReadTimeoutMs) / 4;
// Otherwise: twice the port's last reply time and this much more.
constexpr uint32_t PromptMarginMs = 20;

// How a line input ended.
enum class LineEnd : uint8_t {
    NotOpen,   // the port was not open: nothing was read
    EndByte,   // the line ended at its end byte
    TimeLimit, // the time limit passed first: the line holds what had come
    LineDown,  // the line went down: the line is empty
    Telnet,    // the same, because the line's raw network peer speaks Telnet
};

struct LineResult {
    LineEnd End;
    bool DiscardedLate;   // a whole line was dropped as the late reply to an earlier query
    uint32_t DroppedAtMs; // when that line ended, counted from the start of the input
    uint32_t EndedAtMs;   // when the input ended, counted from its start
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

// ReadLine with echo off, for the reply to the query just sent (queried), or
// to none. While the port is owed a reply (a line input that gave up ended
// less than OwedForMs before), the first whole line is the earlier query's
// late answer: it is dropped and the input goes on, within the same limit,
// for the next one. A queried input that runs out of time leaves the port
// owed, unless it dropped a line that came as soon as this meter's replies
// come: that was most likely its own reply, from a meter back from silence,
// which then costs one reading and no more. Any other end of a queried input
// leaves nothing owed; an input for no query owes nothing of its own.
LineResult ReadReply(uint8_t port, ShortText& line, uint8_t maxLength, bool queried);

// The late reply that the port was owed came outside a line input (a look at
// the line after the reading that gave up): nothing is owed any more.
void SettleOwedReply(uint8_t port);
