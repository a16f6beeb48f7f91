// SPDX-License-Identifier: MIT
// What carries a device's bytes: a terminal device (termios, Win32) or a
// network device (raw TCP, RFC 2217). OpenComm picks one from the device's
// name, once; the device layer (comm_device.h) keeps everything above it:
// the read-ahead and held bytes, the deadline, the stall rule and the
// status check. Each transport keeps its own state per device slot.
#pragma once

#include "comm.h"

#include <cstdint>

namespace comm {

// Devices open at the same time; a device's id is its slot.
constexpr int DeviceLimit = 16;

// Results of Receive below 0: the line is down, and why.
constexpr int ReceivedGone = -1;
constexpr int ReceivedTelnet = -2;

// The operations of a transport, on the device in a slot. None of them
// waits unless it says so; every wait ends by the time it is given, a time on
// ClockNs().
struct Transport {
    // Opens what name names for the slot, with queues of the sizes given (a
    // recommendation to the system, where it takes one). Returns 0, or a
    // negative OpenError.
    int16_t (*Open)(int slot, const char* name, uint16_t inQueue, uint16_t outQueue);
    // Applies the line settings of dcb. Returns 0, or -1.
    int16_t (*SetLine)(int slot, const DCB& dcb);
    // The first look of a status check: 0, a positive error that the system
    // reported and cleared (the line goes on), or LineDown.
    int16_t (*CheckLine)(int slot);
    // Takes up to count bytes that have arrived. Returns the count (0: none),
    // or ReceivedGone / ReceivedTelnet.
    int (*Receive)(int slot, uint8_t* bytes, int count);
    // Hands over what the line takes of the bytes now; a line whose writes can
    // only wait (Win32) waits for room until boundNs. Returns the count taken,
    // or -1 when the line failed or stalled.
    int (*Send)(int slot, const uint8_t* bytes, int count, int64_t boundNs);
    // One wait, no longer than until untilNs, for input (forInput), room
    // (forRoom), or the line to fail. Returns 1 when something may be ready, 0
    // when the time is up, -1 when the line is down.
    int (*Wait)(int slot, bool forInput, bool forRoom, int64_t untilNs);
    // Bytes handed over that have not left. With look, as the system counts
    // them now; without, at most that many, and without a system call.
    // Returns -1 when the line is down.
    int (*Queued)(int slot, bool look);
    // Drops what the system holds for the queue (0 transmit, 1 receive).
    // Returns 0, ReceivedTelnet when the bytes dropped showed that, or
    // another negative value when it failed.
    int16_t (*Flush)(int slot, int16_t queue);
    // Closes the device, which gives up the line.
    void (*Close)(int slot);
    // In a child after fork: lets go of the parent's copy, sending nothing.
    void (*Disown)(int slot);
};

// Lets go of what the system's transports keep beyond their devices (on
// Linux, the watch of the terminal devices' other holders): once every
// device is released, and in a child after fork, sending nothing.
void ReleaseTransports();

// Opens the device that name names over the transport, with queues of the
// sizes given. Returns the id, or a negative OpenError.
int16_t OpenDevice(const Transport& transport, const char* name, uint16_t inQueue, uint16_t outQueue);

} // namespace comm
