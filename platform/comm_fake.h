// Script and record of the fake communications functions that unit tests
// link in place of a real backend. Each test scripts what the platform does
// (refused texts, failed opens and closes, bytes arriving at given ticks, a
// full transmit queue) and drives the clock; the fake records every call with
// its arguments. A call that the script cannot answer fails the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

// Forgets the script and the record. The clock starts at 0 and advances by
// 1 ms at every GetTickCount call; OpenComm gives id 5.
void Reset();

// BuildCommDCB refuses this exact text (without its NUL) from now on.
void RefuseText(const std::string& text);
// The next OpenComm returns this instead of an id.
void SetOpenResult(int16_t result);
// The next `count` CloseComm calls fail.
void FailCloses(int count);
// The next `count` GetCommError calls report an error that does not bring the line down.
void FailStatusChecks(int count);
// cbOutQue reported by successive GetCommError calls; 0 once they are used up.
void SetOutQueue(std::vector<uint16_t> counts);
// The next `count` TransmitCommChar calls refuse their byte.
void RefuseTransmits(int count);
// From `tick` on, GetCommError reports the line down, until the device is closed.
void DropLine(uint32_t tick);

// The clock: GetTickCount returns the current tick, then adds `step`.
void SetClock(uint32_t now, uint32_t step);
uint32_t Now();
// The bytes become readable once the clock has reached `tick`.
void Arrive(uint32_t tick, const std::string& bytes);
// Bytes that arrived and were not read yet.
std::string Unread();

// Every call, e.g. "BuildCommDCB(COM2 19200,N,8,1)", "OpenComm(COM2,100,100)",
// "SetCommState(5)", "FlushComm(5,1)", "SetCommDeadline(5,0,1000)",
// "ClearCommDeadline(5)", "CloseComm(5)". Without polling, the
// GetCommError, ReadComm and GetTickCount calls are left out.
std::vector<std::string> Calls(bool withPolling = false);
// Bytes accepted by TransmitCommChar, in order.
std::string Transmitted();
// Starts the record afresh, keeping the script and the open devices.
void ForgetCalls();

} // namespace fake
