// SPDX-License-Identifier: MIT
// The communications functions and the millisecond clock that the serial
// line unit stands on. One declaration; the backend is chosen at link time
// (termios on POSIX, the scripted fake in unit tests, Win32 on Windows), and
// within a backend the transport of each device at its open (transport.h).
// The serial unit includes it for the communications calls, and the load
// glue for ReleaseAllDevices; nothing else in the library does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace comm {

// Line settings named by a mode text such as "COM2 9600,N,8,1".
struct DCB {
    uint8_t Id;        // device id the settings are for
    uint32_t BaudRate; // bits per second
    uint8_t ByteSize;  // data bits, 5 to 8
    char Parity;       // 'N', 'E', 'O', 'M' or 'S'
    uint8_t StopBits;  // 0: one, 1: one and a half, 2: two
};

// Status filled by GetCommError.
struct COMSTAT {
    uint16_t cbInQue;  // bytes waiting in the receive queue
    uint16_t cbOutQue; // bytes waiting in the transmit queue
};

// Parses a null-terminated mode text "COMn baud,parity,data,stop" into dcb.
// Returns 0 when the text is accepted; any other value refuses it. Never
// opens or changes a device.
int16_t BuildCommDCB(const char* text, DCB* dcb);

// Opens "COM1" to "COM4" with the given queue sizes. Returns the device id
// (0 or more, fits 8 bits) or a negative value when the port was not opened;
// the negative values tell the causes apart (see OpenError).
int16_t OpenComm(const char* name, uint16_t inQueue, uint16_t outQueue);

// Applies baud rate, parity, data bits and stop bits of dcb to the open device
// dcb->Id. Returns 0 on success, negative on failure.
int16_t SetCommState(const DCB* dcb);

// Returns 0 and fills stat when no communications error is pending. A positive
// value is an error that the check reported and cleared (framing, parity,
// overrun): the line goes on. LineDown means the line is gone: the device hung
// up or vanished, or its transmit queue made no progress; it stays down until
// CloseComm. stat is meaningful only on 0.
// While a deadline is set, a check that finds nothing to read may wait in the
// system for a byte, the line to fail, or the deadline; without one it answers
// at once. A full transmit queue that makes no progress within its bound
// (the deadline, or StallLimitMs without one) brings the line down.
int16_t GetCommError(int16_t id, COMSTAT* stat);

// Tells the backend that the line input on the device ends at the first tick
// of GetTickCount more than limitMs after startTick. Start tick and limit, not
// a duration, so that the end is exact on the clock that the caller reads.
void SetCommDeadline(int16_t id, uint32_t startTick, uint32_t limitMs);

// Forgets the deadline of the device: its status checks answer at once again.
void ClearCommDeadline(int16_t id);

// Takes up to count bytes from the receive queue without waiting. Returns the
// number of bytes taken; 0 or a negative value means nothing was taken.
int16_t ReadComm(int16_t id, void* buffer, int16_t count);

// Hands one byte over for transmission. Returns 0 when it was accepted; any
// other value refuses it.
int16_t TransmitCommChar(int16_t id, char byte);

// Discards the bytes waiting in a queue: 0 the transmit queue, 1 the receive
// queue. Returns 0 on success, negative on failure.
int16_t FlushComm(int16_t id, int16_t queue);

// Closes the device. Returns 0 when it is closed; any other value means it is
// still open.
int16_t CloseComm(int16_t id);

// Milliseconds since an arbitrary start, unsigned 32 bits, wrapping at 2^32.
uint32_t GetTickCount();

// A transmit queue that is full and has not moved for this long, outside a
// line input's deadline, is a failed line.
constexpr uint32_t StallLimitMs = 1000;

// GetCommError's result for a line that is gone.
constexpr int16_t LineDown = -1;

// Why a line is down.
enum DownCause : uint8_t {
    DownGone = 0,   // hung up, vanished, closed by the server, or stalled
    DownTelnet = 1, // a raw network connection whose server speaks Telnet (RFC 2217 mode)
};

// Why the line of the open device is down, while GetCommError says LineDown;
// DownGone for any other id.
DownCause GetCommDownCause(int16_t id);

// Longest device name that SetCommDevice keeps, its NUL included.
constexpr size_t DeviceNameLimit = 256;

// Points "COM1" to "COM4" (port 1 to 4) at a device, a path or a network
// device's URL, for this process, in place of the platform's device map;
// null or empty gives the port back to the map. False for another port or a
// name of DeviceNameLimit bytes or more. Opens nothing; takes effect at the
// port's next open.
bool SetCommDevice(int port, const char* device);

// Releases every device that is still open, as the system does for a program
// that ends. Called by the load glue after the library's unload step.
void ReleaseAllDevices();

// POSIX only (Windows has no fork). In a child process after fork: lets go of the copies of the parent's open
// devices without touching them (no write, no flush, no unlock: the lock and
// the line stay the parent's), so that the child never reads its parent's
// replies. Makes no call that is unsafe after fork.
void DisownAllDevices();

// Negative results of OpenComm.
enum OpenError : int16_t {
    OpenNoSuchDevice = -1, // the device does not exist
    OpenBusy = -2,         // another program holds the device
    OpenNotTerminal = -3,  // the device is not a serial line
    OpenNoPermission = -4, // the user may not open the device
    OpenBadName = -5,      // not "COM1" to "COM4"
    OpenFailed = -6,       // any other failure of the system
};

} // namespace comm
