// SPDX-License-Identifier: MIT
// The network transport: a TCP connection to a serial device server.
#include "net_device.h"
#include "deadline_wait.h"
#include "device_url.h"
#include "known_hosts.h"
#include "net_socket.h"
#include "rfc2217.h"
#include "transport.h"

#include <algorithm>
#include <cstring>

namespace comm {

namespace {

constexpr int64_t NsPerMs = 1'000'000;
// Bytes taken from the socket in one call: the device layer reads ahead as much.
constexpr int ReceiveSize = 256;
// Bytes on their way to the server over RFC 2217: data with each 255 doubled,
// and Telnet requests.
constexpr int SendSize = 512;
// Reads that a flush of the receive queue takes from the socket at the most:
// a server that sends without end must not hold the flush.
constexpr int FlushReadLimit = 16;

// Connections made again to a server that closes new ones at once.
constexpr int ReconnectLimit = 4;

struct Connection {
    bool telnet;   // RFC 2217
    bool afterIac; // raw: the last byte received was a 255
    SocketHandle socket;
    NetAddress address; // where the socket is connected
    uint16_t port;
    int64_t openEndNs; // ClockNs() at the end of the open's bound
    bool heard;        // the server has sent something on this connection
    bool ackOwed;      // data came since the last wait: the next one acknowledges it first
    int64_t drainedNs; // ClockNs() of a look or receive that left nothing to read, the call before the next; else 0
    int reconnects;
    bool sentTooMuch;   // more went out than sent keeps: no connection again
    uint16_t sentCount; // what went to the server on this connection: sent[0, sentCount)
    uint8_t sent[SendSize];
    TelnetReader reader;
    uint16_t sendCount; // bytes not sent yet: toSend[0, sendCount)
    uint16_t keptCount; // toSend[0, keptCount) holds Telnet requests, which a flush keeps
    bool dataQueued;    // data bytes are among those not sent yet
    uint8_t toSend[SendSize];
};

Connection Connections[DeviceLimit];

// Hands the bytes to the socket, and keeps what it took for a connection made again.
int SendAndKeep(Connection& connection, const uint8_t* bytes, int count) {
    const int sent = SendBytes(connection.socket, bytes, count);
    // A segment that goes out acknowledges what came.
    connection.ackOwed = connection.ackOwed && sent <= 0;
    if (sent > SendSize - connection.sentCount)
        connection.sentTooMuch = true;
    else if (sent > 0)
        std::memcpy(connection.sent + connection.sentCount, bytes, static_cast<size_t>(sent));
    if (sent > 0 && !connection.sentTooMuch)
        connection.sentCount = static_cast<uint16_t>(connection.sentCount + sent);
    return sent;
}

bool SendQueued(Connection& connection);

// A server that closes a new connection before it has sent anything (one
// that still lets go of the client before, say) is connected to again while
// the open's bound lasts, and told again what it was told. False when that
// is not to be, or fails: the line is down.
bool ConnectAgain(Connection& connection) {
    const int64_t left = connection.openEndNs - ClockNs();
    if (connection.heard || connection.sentTooMuch || connection.reconnects == ReconnectLimit || left <= 0 ||
        connection.sentCount + connection.sendCount > SendSize)
        return false;
    ++connection.reconnects;
    int16_t failure = 0;
    const SocketHandle socket = ConnectSocket(connection.address, connection.port,
                                              static_cast<uint32_t>((left + NsPerMs - 1) / NsPerMs), failure);
    if (socket == NoSocket)
        return false;
    CloseSocket(connection.socket);
    connection.socket = socket;
    connection.reader = TelnetReader{};
    connection.afterIac = false;
    // What went out goes first again, requests and data alike.
    std::memmove(connection.toSend + connection.sentCount, connection.toSend, connection.sendCount);
    std::memcpy(connection.toSend, connection.sent, connection.sentCount);
    connection.sendCount = static_cast<uint16_t>(connection.sendCount + connection.sentCount);
    connection.keptCount = static_cast<uint16_t>(connection.keptCount + connection.sentCount);
    connection.sentCount = 0;
    return SendQueued(connection);
}

// Sends what the socket takes now of the bytes queued to send. False when
// the connection failed.
bool SendQueued(Connection& connection) {
    if (connection.sendCount == 0)
        return true;
    const int sent = SendAndKeep(connection, connection.toSend, connection.sendCount);
    if (sent < 0)
        return ConnectAgain(connection);
    const auto taken = static_cast<uint16_t>(sent);
    connection.sendCount = static_cast<uint16_t>(connection.sendCount - taken);
    connection.dataQueued = connection.dataQueued && connection.sendCount > 0;
    std::memmove(connection.toSend, connection.toSend + taken, connection.sendCount);
    connection.keptCount = static_cast<uint16_t>(connection.keptCount > taken ? connection.keptCount - taken : 0);
    return true;
}

// Queues a Telnet request behind the bytes to send; it goes out with the next
// data, or before the next wait, in one segment with whatever else is queued
// (the greeting, the line settings, the purges and the query together). No
// request waits for the server. False when the connection failed.
bool SendRequest(Connection& connection, const uint8_t* bytes, size_t count) {
    if (count > static_cast<size_t>(SendSize - connection.sendCount) && !SendQueued(connection))
        return false;
    // Room runs out only for a server that takes nothing and keeps asking;
    // its full queue brings the line down.
    const size_t taken = std::min(count, static_cast<size_t>(SendSize - connection.sendCount));
    std::memcpy(connection.toSend + connection.sendCount, bytes, taken);
    connection.sendCount = static_cast<uint16_t>(connection.sendCount + taken);
    connection.keptCount = connection.sendCount;
    return true;
}

int16_t OpenConnection(int slot, const char* url, uint16_t, uint16_t) {
    DeviceUrl parsed{};
    if (ParseDeviceUrl(url, parsed))
        return OpenBadName;
    const int64_t end = ClockNs() + NetOpenLimitMs * NsPerMs;
    NetAddress addresses[AddressLimit] = {};
    int count = 0;
    if (const int16_t failure = FindAddresses(parsed, end, addresses, count))
        return failure;
    // A name with several addresses: the next one is tried while time is left.
    int16_t failure = OpenFailed;
    SocketHandle socket = NoSocket;
    int used = 0;
    for (; used < count; ++used) {
        const int64_t left = end - ClockNs();
        if (left <= 0) {
            failure = OpenFailed;
            break;
        }
        socket =
            ConnectSocket(addresses[used], parsed.Port, static_cast<uint32_t>((left + NsPerMs - 1) / NsPerMs), failure);
        if (socket != NoSocket)
            break;
    }
    if (socket == NoSocket) {
        // The server may have moved: its name is looked up again next time.
        ForgetHost(parsed.Host);
        return failure;
    }
    Connection& connection = Connections[slot];
    connection = Connection{};
    connection.socket = socket;
    connection.address = addresses[used];
    connection.port = parsed.Port;
    connection.openEndNs = end;
    connection.telnet = parsed.Protocol == NetProtocol::Rfc2217;
    if (connection.telnet) {
        uint8_t greeting[GreetingSize];
        EncodeGreeting(greeting);
        if (!SendRequest(connection, greeting, GreetingSize)) {
            CloseSocket(socket);
            connection = Connection{};
            return OpenFailed;
        }
    }
    return 0;
}

// Over RFC 2217 sends the line settings, and no flow control, without waiting
// for the server's acknowledgement; over raw TCP every setting is taken.
int16_t SetConnectionLine(int slot, const DCB& dcb) {
    Connection& connection = Connections[slot];
    if (!connection.telnet)
        return 0;
    uint8_t settings[LineSettingsLimit];
    const size_t size = EncodeLineSettings(dcb, settings);
    if (size == 0)
        return -1;
    return SendRequest(connection, settings, size) ? 0 : -1;
}

// The server closing the connection shows in the wait and the receive.
int16_t CheckConnection(int) { return 0; }

// The data that arrived; over RFC 2217 the Telnet sequences are taken out and
// the refusals they call for sent.
int ReceiveFromConnection(int slot, uint8_t* bytes, int count) {
    Connection& connection = Connections[slot];
    uint8_t received[ReceiveSize];
    connection.drainedNs = 0;
    const int wanted = std::min(count, ReceiveSize);
    const int taken = ReceiveBytes(connection.socket, received, wanted);
    if (taken < 0)
        return ConnectAgain(connection) ? 0 : ReceivedGone;
    // Less than was asked for: the socket holds nothing more now.
    if (taken < wanted)
        connection.drainedNs = ClockNs();
    connection.heard = connection.heard || taken > 0;
    connection.ackOwed = connection.ackOwed || taken > 0;
    // A raw connection to a server in Telnet mode: its negotiation would be
    // read as part of the reply.
    if (!connection.telnet) {
        if (HoldsNegotiation(received, static_cast<size_t>(taken), connection.afterIac))
            return ReceivedTelnet;
        std::memcpy(bytes, received, static_cast<size_t>(taken));
        return taken;
    }
    uint8_t replies[ReceiveSize + ReplySlack];
    const SplitCounts counts = SplitReceived(connection.reader, received, static_cast<size_t>(taken), bytes, replies);
    if (counts.Replies > 0 && !SendRequest(connection, replies, counts.Replies))
        return ReceivedGone;
    return static_cast<int>(counts.Data);
}

// Raw data goes out as it is; over RFC 2217 each byte is queued escaped
// behind the requests, as far as there is room, and sent with them.
int SendToConnection(int slot, const uint8_t* bytes, int count, int64_t) {
    Connection& connection = Connections[slot];
    connection.drainedNs = 0;
    if (!connection.telnet) {
        // What a connection made again has to send again goes first.
        if (!SendQueued(connection))
            return -1;
        const int sent = SendAndKeep(connection, bytes, count);
        return sent >= 0 || ConnectAgain(connection) ? std::max(sent, 0) : -1;
    }
    int taken = 0;
    // A data byte 255 takes two places.
    while (taken < count && connection.sendCount <= SendSize - 2)
        connection.sendCount = static_cast<uint16_t>(
            connection.sendCount + EscapeData(bytes + taken++, 1, connection.toSend + connection.sendCount));
    connection.dataQueued = connection.dataQueued || taken > 0;
    return SendQueued(connection) ? taken : -1;
}

// Telnet sequences alone wake the wait without data; what is queued to send
// goes out before a wait, and the rest when the socket takes it. A look
// without time leaves the requests for the segment of the query. Data that
// came is acknowledged before a wait for more (a segment sent carries the
// acknowledgement), not after the last receive of a reading.
int WaitForConnection(int slot, bool forInput, bool forRoom, int64_t untilNs) {
    Connection& connection = Connections[slot];
    const int64_t lookedNs = ClockNs();
    const int64_t waitNs = WaitSliceNs(untilNs - lookedNs);
    if (waitNs > 0 && connection.sendCount > 0) {
        const uint16_t queued = connection.sendCount;
        if (!SendQueued(connection))
            return -1;
        connection.ackOwed = connection.ackOwed && connection.sendCount == queued;
    }
    const bool forOutput = forRoom || (connection.sendCount > 0 && waitNs > 0);
    if (connection.ackOwed && waitNs > 0) {
        AcknowledgeNow(connection.socket);
        connection.ackOwed = false;
    }
    const int ready = WaitSocket(connection.socket, forInput, forOutput, waitNs);
    connection.drainedNs = ready == 0 && forInput && waitNs == 0 ? lookedNs : 0;
    if (ready > 0 && forOutput && !SendQueued(connection))
        return -1;
    return ready;
}

// Telnet requests and doubled 255s included.
int ConnectionQueued(int slot, bool) { return Connections[slot].sendCount; }

// Over RFC 2217 also asks the server to purge its buffer of that direction.
int16_t FlushConnection(int slot, int16_t queue) {
    Connection& connection = Connections[slot];
    uint8_t purge[PurgeSize];
    const bool drained = connection.drainedNs != 0 && ClockNs() - connection.drainedNs < DrainedForNs;
    connection.drainedNs = 0;
    if (queue == 1) {
        // What waits in the system goes too, as far as a few reads take it: a
        // server that sends without end must not hold the flush. A look or
        // a receive just before that left nothing leaves nothing to read.
        uint8_t dropped[ReceiveSize];
        for (int read = 0; read < FlushReadLimit && !drained; ++read) {
            const int taken = ReceiveFromConnection(slot, dropped, ReceiveSize);
            if (taken < 0)
                return static_cast<int16_t>(taken);
            if (taken == 0)
                break;
        }
        EncodePurge(telnet::PurgeReceived, purge);
    } else {
        connection.sendCount = connection.keptCount;
        EncodePurge(telnet::PurgeToSend, purge);
    }
    return !connection.telnet || SendRequest(connection, purge, PurgeSize) ? 0 : ReceivedGone;
}

void CloseConnection(int slot) {
    Connection& connection = Connections[slot];
    // Closing, a connection that failed is not made again. Requests alone
    // (the answers to the server's last options) have nothing left to settle.
    if (connection.dataQueued)
        SendBytes(connection.socket, connection.toSend, connection.sendCount);
    CloseSocket(connection.socket);
    connection = Connection{};
}

void DisownConnection(int slot) {
    CloseSocket(Connections[slot].socket);
    Connections[slot] = Connection{};
}

} // namespace

const Transport NetTransport = {OpenConnection,   SetConnectionLine, CheckConnection,  ReceiveFromConnection,
                                SendToConnection, WaitForConnection, ConnectionQueued, FlushConnection,
                                CloseConnection,  DisownConnection};

} // namespace comm
