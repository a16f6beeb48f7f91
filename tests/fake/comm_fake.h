// SPDX-License-Identifier: MIT
// Script and record of the fake communications functions that unit tests
// link in place of a real backend. The fake models the four devices COM1 to
// COM4, each with an id of its own. Each test scripts what the platform does
// (refused texts, failed calls of every kind, bytes arriving at given ticks,
// a full transmit queue) and drives the clock; the fake records every call
// with its arguments. A call that the script cannot answer fails the test.
//
// The device arguments are port digits 1 to 4 (COMn); they default to the
// meter's port 2.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake {

constexpr int MeterPort = 2;

// The id that OpenComm gives COMn: 4 to 7, so COM2 is 5.
int16_t IdOf(int port);

// Forgets the script and the record and closes every device. The clock starts
// at 0 and advances by 1 ms at every GetTickCount call.
void Reset();

// BuildCommDCB refuses this exact text (without its NUL) from now on.
void RefuseText(const std::string& text);
// The next OpenComm of the device returns this instead of its id.
void SetOpenResult(int16_t result, int port = MeterPort);
// The next `count` calls of the kind on the device fail (SetCommState, FlushComm
// and CloseComm return -1; a failed flush discards nothing).
void FailSetStates(int count, int port = MeterPort);
void FailFlushes(int count, int port = MeterPort);
void FailCloses(int count, int port = MeterPort);
// The next `count` GetCommError calls report an error that does not bring the line down.
void FailStatusChecks(int count, int port = MeterPort);
// The next `count` ReadComm calls return `result` instead of 1. A result other
// than 0 takes the byte into the buffer all the same, as a device that reports
// an error (negative) or a wrong count along with what it read: the byte is
// lost to a reader that heeds the result. A result of 0 takes nothing.
void FailReads(int count, int16_t result, int port = MeterPort);
// cbOutQue reported by successive GetCommError calls; 0 once they are used up.
void SetOutQueue(std::vector<uint16_t> counts, int port = MeterPort);
// The next `count` TransmitCommChar calls refuse their byte.
void RefuseTransmits(int count, int port = MeterPort);
// From now on every byte is refused at its first attempt: a byte handed over
// again right after its refusal is accepted, so a retried byte goes out and a
// byte tried once is lost.
void RefuseFirstAttempts(int port = MeterPort);
// From `tick` on, GetCommError reports the line down, until the device is closed.
void DropLine(uint32_t tick, int port = MeterPort);

// The clock: GetTickCount returns the current tick, then adds `step`.
void SetClock(uint32_t now, uint32_t step);
uint32_t Now();
// The bytes become readable on the device once the clock has reached `tick`.
void Arrive(uint32_t tick, const std::string& bytes, int port = MeterPort);
// Bytes that arrived on the device and were not read yet.
std::string Unread(int port = MeterPort);
// A meter on the device: called with each line that TransmitCommChar hands
// over (without its CR) and the tick at its CR; it answers through Arrive.
using Meter = std::function<void(const std::string& line, uint32_t tick)>;
void AttachMeter(Meter meter, int port = MeterPort);
// Whether the device is open now.
bool IsOpen(int port = MeterPort);
// The line settings that the last SetCommState gave the device, as a mode text
// writes them ("9600,N,8,1"), kept after its close; empty when none were set
// or the mode text was not one the platform reads.
std::string LineSettings(int port = MeterPort);
// Whether a deadline bounds the device's line input now.
bool HasDeadline(int port = MeterPort);

// Every call, e.g. "BuildCommDCB(COM2 19200,N,8,1)", "OpenComm(COM2,100,100)",
// "SetCommState(5)", "FlushComm(5,1)", "TransmitCommChar(5,0x3F)",
// "CloseComm(5)". Without polling, the GetCommError, GetCommDownCause,
// ReadComm and GetTickCount calls and the deadlines ("SetCommDeadline(5,0,1000)",
// "ClearCommDeadline(5)") are left out.
std::vector<std::string> Calls(bool withPolling = false);
// Bytes accepted by TransmitCommChar on the device, in order.
std::string Transmitted(int port = MeterPort);
// Starts the record afresh, keeping the script and the open devices.
void ForgetCalls();

} // namespace fake
