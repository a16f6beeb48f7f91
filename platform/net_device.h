// The communications calls of comm.h for a network device: a serial device
// server reached at "socket://HOST:PORT" (the bytes as they are) or
// "rfc2217://HOST:PORT" (Telnet with COM-port control). One TCP connection
// per open, as a port is opened and closed per reading. Each call keeps the
// contract of its namesake in comm.h; what differs is said here. Written
// once over net_socket.h, for every system.
#pragma once

#include "comm.h"

#include <cstdint>

namespace comm {

// Ids of network devices start here, clear of the ids of serial devices,
// and still fit 8 bits.
constexpr int16_t NetIdBase = 64;

// Looking the host up and connecting take this long at most together: a
// server or a name server that does not answer must not stretch a reading
// beyond its own time limit.
constexpr uint32_t NetOpenLimitMs = 1000;

// True for an id that NetOpenComm gives, open or not.
bool IsNetDevice(int16_t id);

// Connects to the device server that url names; outQueue is the size of the
// transmit queue, as for OpenComm. Returns the device id, or an
// OpenError: OpenBadName for a text that ParseDeviceUrl refuses,
// OpenNoSuchDevice for an unknown host or a port where nothing listens,
// OpenFailed when the time is up or the system fails. A numeric address is
// never looked up. Over RFC 2217 the requests for BINARY and COM-port
// control go out at once; no answer is awaited.
int16_t NetOpenComm(const char* url, uint16_t outQueue);

// Over RFC 2217 sends the baud rate, data bits, parity and stop bits of dcb,
// and no flow control, without waiting for the server's acknowledgement;
// over raw TCP there is nothing to send and every setting is taken.
int16_t NetSetCommState(const DCB* dcb);

// The server closing the connection brings the line down; the bytes it sent
// before are read first. cbOutQue counts the bytes not yet sent, Telnet
// requests and doubled 255s included.
int16_t NetGetCommError(int16_t id, COMSTAT* stat);

void NetSetCommDeadline(int16_t id, uint32_t startTick, uint32_t limitMs);
void NetClearCommDeadline(int16_t id);
int16_t NetReadComm(int16_t id, void* buffer, int16_t count);
int16_t NetTransmitCommChar(int16_t id, char byte);

// Drops the bytes that the client holds for the queue (for the receive
// queue also those waiting in the system); over RFC 2217 also asks the server
// to purge its buffer of that direction.
int16_t NetFlushComm(int16_t id, int16_t queue);

int16_t NetCloseComm(int16_t id);

DownCause NetGetCommDownCause(int16_t id);

// Closes every network device still open, and lets go of the sockets' layer.
void NetReleaseAllDevices();

// Closes the child's copies of the connections, sending nothing.
void NetDisownAllDevices();

} // namespace comm
