// Byte and line transfer on an open port, by polling its queues.
#include "comm.h"
#include "serial_line.h"

namespace {

constexpr char Bell = 7;
constexpr char Backspace = 8;
constexpr char LineFeed = 10;
constexpr char CarriageReturn = 13;
constexpr char Cancel = 24;

const PortEntry* OpenEntry(uint8_t port) {
    if (port < 1 || port > PortCount || !PortTable[port - 1].Opened)
        return nullptr;
    return &PortTable[port - 1];
}

// Room while fewer bytes wait to go out than the queue size given at open.
bool QueueHasRoom(const PortEntry& entry, const comm::COMSTAT& stat) { return entry.OutQueueSize > stat.cbOutQue; }

void SendErase(uint8_t port) { WriteText(port, MakeShortText("\b \b")); }

// One received byte of an open port, or NUL; lineDown tells a line that is
// gone from one that has nothing yet.
char TakeByte(const PortEntry& entry, bool& lineDown) {
    comm::COMSTAT stat{};
    const int16_t error = comm::GetCommError(entry.CommId, &stat);
    lineDown = error == comm::LineDown;
    if (error != 0 || stat.cbInQue == 0)
        return '\0';
    char byte = '\0';
    return comm::ReadComm(entry.CommId, &byte, 1) == 1 ? byte : '\0';
}

} // namespace

char ReadChar(uint8_t port) {
    const PortEntry* entry = OpenEntry(port);
    if (!entry)
        return '\0';
    bool lineDown = false;
    return TakeByte(*entry, lineDown);
}

void WriteCharNoWait(uint8_t port, char byte) {
    const PortEntry* entry = OpenEntry(port);
    if (!entry)
        return;
    comm::COMSTAT stat{};
    if (comm::GetCommError(entry->CommId, &stat) != 0)
        return;
    if (QueueHasRoom(*entry, stat))
        comm::TransmitCommChar(entry->CommId, byte);
}

void WriteChar(uint8_t port, char byte) {
    const PortEntry* entry = OpenEntry(port);
    if (!entry)
        return;
    for (;;) {
        comm::COMSTAT stat{};
        if (comm::GetCommError(entry->CommId, &stat) != 0)
            return;
        if (QueueHasRoom(*entry, stat) && comm::TransmitCommChar(entry->CommId, byte) == 0)
            return;
    }
}

void WriteText(uint8_t port, const ShortText& text) {
    if (!OpenEntry(port))
        return;
    for (uint8_t i = 0; i < text.Length; ++i)
        WriteChar(port, text.Chars[i]);
}

void ReadLine(uint8_t port, ShortText& line, uint8_t maxLength, bool echo) {
    line.Length = 0;
    const uint32_t start = comm::GetTickCount();
    const PortEntry* entry = OpenEntry(port);
    if (!entry)
        return;
    const char lineEnd = entry->LfEndsLine ? LineFeed : CarriageReturn;
    const char ignoredEnd = entry->LfEndsLine ? CarriageReturn : LineFeed;
    // The backend may then wait in the system between bytes, up to the limit.
    comm::SetCommDeadline(entry->CommId, start, static_cast<uint32_t>(ReadTimeoutMs));
    bool ended = false;
    while (!ended) {
        const uint8_t length = line.Length;
        bool lineDown = false;
        const char byte = TakeByte(*entry, lineDown);
        // A line that hangs up mid-reply leaves a fragment, which is no reply.
        if (lineDown) {
            line.Length = 0;
            break;
        }
        // Unsigned difference: the limit holds across the wrap of the tick count
        // and across its sign boundary.
        if (comm::GetTickCount() - start > static_cast<uint32_t>(ReadTimeoutMs))
            ended = true;
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '\0' || byte == ignoredEnd) {
            // Nothing received yet, or the end byte of the other convention.
        } else if (byte == lineEnd) {
            ended = true;
            if (echo)
                WriteText(port, MakeShortText("\r\n"));
        } else if (byte == Backspace) {
            if (length == 0) {
                WriteChar(port, Bell);
            } else {
                --line.Length;
                if (echo)
                    SendErase(port);
            }
        } else if (byte == Cancel) {
            if (length == 0) {
                WriteCharNoWait(port, Bell);
            } else {
                line.Length = 0;
                if (echo)
                    for (uint8_t i = 0; i < length; ++i)
                        SendErase(port);
            }
        } else if (code >= 32 && code <= 127) {
            if (length < maxLength) {
                Append(line, byte);
                if (echo)
                    WriteChar(port, byte);
            } else if (echo) {
                WriteChar(port, Bell);
            }
        } else if (echo) {
            WriteChar(port, Bell);
        }
    }
    comm::ClearCommDeadline(entry->CommId);
}
