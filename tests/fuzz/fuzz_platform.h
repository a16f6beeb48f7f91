// SPDX-License-Identifier: MIT
// A platform behind platform/comm.h scripted by a fuzzing input: which texts
// and opens are refused, which bytes arrive at which tick, what each status,
// read and transmit call answers, and how far the clock moves at each look.
// It checks that the serial line unit uses it as the communications functions
// must be used, and aborts with a message on a misuse or an endless loop.
//
// An input, every field optional (a short input leaves the rest as defaults):
//   bytes 0-1  channel number, signed 16-bit little-endian (default 0)
//   bytes 2-5  tick count at the start, unsigned 32-bit little-endian (default 0)
//   byte 6     setup bits: 1 the validation text is refused, 2 the mode text is
//              refused, 4 OpenComm fails, 8 CloseComm fails, 16 the reply bytes
//              before the first pause are already waiting when the queues are
//              emptied (stale bytes), 32 the line goes down 1 ms after the last
//              byte before the first pause (or after the last byte), 64 the
//              first full transmit queue never drains: the check waits until
//              its bound (the line input's deadline, or StallLimitMs without
//              one) and reports the line down, as a backend must
//   byte 7     the device id that OpenComm gives (0 to 255)
//   byte 8     n, the length of the reply field
//   n bytes    the reply as it arrives, from 1 ms after the start; 0xFF d with
//              d > 0 is a pause of 8 * d ms; 0xFF 0x00, or 0xFF at the end, is
//              the byte 0xFF itself
//   the rest   one byte per call of GetTickCount, GetCommError, ReadComm and
//              TransmitCommChar, in the order of the calls:
//                GetTickCount      0-191: the clock moves 1 ms, else 16 * (b - 191) ms
//                GetCommError      0-7: an error is pending; 8-15: the transmit
//                                  queue is full (100 + b bytes wait); else b % 100
//                                  bytes wait in it
//                ReadComm          0-15: nothing is taken
//                TransmitCommChar  0-31: the byte is refused
//              Once they are used up every call succeeds and the clock moves 1 ms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_platform {

struct Record {
    bool Opened = false;         // OpenComm succeeded
    bool Open = false;           // the device is open now
    bool CloseRefused = false;   // a CloseComm call failed
    std::string Delivered;       // bytes that ReadComm handed over, in order
    std::vector<uint32_t> Ticks; // what GetTickCount returned, in order
    std::string Transmitted;     // bytes that TransmitCommChar accepted
    bool WentDown = false;       // a status check reported the line down
    size_t TicksAfterDown = 0;   // GetTickCount calls after that
    uint64_t StartMs = 0;        // ms since the start at the first clock reading
    uint64_t EndMs = 0;          // ms since the start at the last call
    uint64_t JumpedMs = 0;       // of that, what the clock moved beyond 1 ms a look
};

// Scripts the platform from the input, forgetting everything before, and
// returns the channel number that the input names.
int16_t Start(const uint8_t* data, size_t size);

const Record& Recorded();

} // namespace fuzz_platform
