// SPDX-License-Identifier: MIT
// The port table and the operations that validate, open, set, flush and close
// a port.
#include "comm.h"
#include "serial_line.h"

PortEntry PortTable[PortCount] = {ClosedPort, ClosedPort, ClosedPort, ClosedPort};
int16_t OpenResults[PortCount] = {};

namespace {

bool InRange(uint8_t port) { return port >= 1 && port <= PortCount; }

PortEntry& EntryOf(uint8_t port) { return PortTable[port - 1]; }

// Only a to z change; every other byte passes as it is.
char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void AppendText(ShortText& text, const char* chars) {
    while (*chars)
        Append(text, *chars++);
}

void AppendDecimal(ShortText& text, int32_t number) {
    int64_t rest = number;
    if (rest < 0) {
        Append(text, '-');
        rest = -rest;
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    while (count > 0)
        Append(text, digits[--count]);
}

// "COMn", the start of every text handed to the platform for a port.
ShortText PortName(uint8_t port) {
    ShortText text{};
    AppendText(text, "COM");
    Append(text, static_cast<char>('0' + port));
    return text;
}

// The platform reads the texts up to their NUL byte.
const char* Terminated(ShortText& text) {
    Append(text, '\0');
    return text.Chars;
}

} // namespace

bool PortValid(uint8_t port) {
    if (!InRange(port))
        return false;
    ShortText validation = PortName(port);
    AppendText(validation, " 19200,N,8,1");
    comm::DCB dcb{};
    return comm::BuildCommDCB(Terminated(validation), &dcb) == 0;
}

bool OpenPort(uint8_t port, uint16_t inQueueSize, uint16_t outQueueSize) {
    if (!InRange(port) || EntryOf(port).Opened || !PortValid(port))
        return false;
    ShortText name = PortName(port);
    const int16_t id = comm::OpenComm(Terminated(name), inQueueSize, outQueueSize);
    OpenResults[port - 1] = id;
    if (id < 0)
        return false;
    PortEntry& entry = EntryOf(port);
    entry.CommId = id;
    entry.InQueueSize = inQueueSize;
    entry.OutQueueSize = outQueueSize;
    entry.Opened = true;
    return true;
}

void SetPortParams(uint8_t port, int32_t baudRate, uint8_t dataBits, char parity, uint8_t stopBits) {
    if (!InRange(port) || !EntryOf(port).Opened)
        return;
    ShortText mode = PortName(port);
    Append(mode, ' ');
    AppendDecimal(mode, baudRate);
    Append(mode, ',');
    Append(mode, UpperCase(parity));
    Append(mode, ',');
    AppendDecimal(mode, dataBits);
    Append(mode, ',');
    AppendDecimal(mode, stopBits);
    comm::DCB dcb{};
    if (comm::BuildCommDCB(Terminated(mode), &dcb) != 0)
        return;
    dcb.Id = static_cast<uint8_t>(EntryOf(port).CommId);
    comm::SetCommState(&dcb);
}

void FlushPort(uint8_t port, char queue) {
    if (!InRange(port) || !EntryOf(port).Opened)
        return;
    const int16_t id = EntryOf(port).CommId;
    constexpr int16_t TransmitQueue = 0;
    constexpr int16_t ReceiveQueue = 1;
    switch (UpperCase(queue)) {
    case 'I':
        comm::FlushComm(id, ReceiveQueue);
        break;
    case 'O':
        comm::FlushComm(id, TransmitQueue);
        break;
    case 'B':
        comm::FlushComm(id, ReceiveQueue);
        comm::FlushComm(id, TransmitQueue);
        break;
    default:
        break;
    }
}

void ClosePort(uint8_t port) {
    if (!InRange(port) || !EntryOf(port).Opened)
        return;
    // A device that refuses to close still counts as open, so the next close tries again.
    if (comm::CloseComm(EntryOf(port).CommId) == 0)
        EntryOf(port).Opened = false;
}

void ForgetPorts() {
    for (PortEntry& entry : PortTable)
        entry.Opened = false;
}
