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

// Handles the byte of one pass of a line input (length: the line's length at
// the start of the pass). Returns true when the byte is the line's end byte.
bool EditLine(uint8_t port, const PortEntry& entry, ShortText& line, char byte, uint8_t length, uint8_t maxLength,
              bool echo) {
    const char lineEnd = entry.LfEndsLine ? LineFeed : CarriageReturn;
    const char ignoredEnd = entry.LfEndsLine ? CarriageReturn : LineFeed;
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '\0' || byte == ignoredEnd) {
        // Nothing received yet, or the end byte of the other convention.
    } else if (byte == lineEnd) {
        if (echo)
            WriteText(port, MakeShortText("\r\n"));
        return true;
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
    return false;
}

// The passes of a line input that began at the start tick. With dropFirst, the
// first line to end at its end byte is emptied and the input goes on.
LineResult CollectLine(uint8_t port, ShortText& line, uint8_t maxLength, bool echo, uint32_t start, bool dropFirst) {
    const PortEntry* entry = OpenEntry(port);
    if (!entry)
        return {LineEnd::NotOpen, false, 0, 0};
    // The backend may then wait in the system between bytes, up to the limit.
    comm::SetCommDeadline(entry->CommId, start, static_cast<uint32_t>(ReadTimeoutMs));
    LineResult result{LineEnd::TimeLimit, false, 0, 0};
    for (bool ended = false; !ended;) {
        const uint8_t length = line.Length;
        bool lineDown = false;
        const char byte = TakeByte(*entry, lineDown);
        // A line that hangs up mid-reply leaves a fragment, which is no reply.
        if (lineDown) {
            line.Length = 0;
            result.End =
                comm::GetCommDownCause(entry->CommId) == comm::DownTelnet ? LineEnd::Telnet : LineEnd::LineDown;
            break;
        }
        // Unsigned difference: the limit holds across the wrap of the tick count
        // and across its sign boundary.
        result.EndedAtMs = comm::GetTickCount() - start;
        ended = result.EndedAtMs > static_cast<uint32_t>(ReadTimeoutMs);
        if (!EditLine(port, *entry, line, byte, length, maxLength, echo))
            continue;
        if (dropFirst && !result.DiscardedLate) {
            line.Length = 0;
            result.DiscardedLate = true;
            result.DroppedAtMs = result.EndedAtMs;
        } else {
            result.End = LineEnd::EndByte;
            ended = true;
        }
    }
    comm::ClearCommDeadline(entry->CommId);
    return result;
}

// Whether a line dropped this soon after the query was the reading's own reply.
bool CameAsPromptly(const OwedReply& owed, uint32_t droppedAtMs) {
    const uint32_t prompt = owed.ReplyMs == 0 ? PromptReplyMs : 2 * owed.ReplyMs + PromptMarginMs;
    return droppedAtMs <= prompt;
}

} // namespace

OwedReply RepliesOwed[PortCount] = {};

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
    CollectLine(port, line, maxLength, echo, start, false);
}

LineResult ReadReply(uint8_t port, ShortText& line, uint8_t maxLength, bool queried) {
    line.Length = 0;
    const uint32_t start = comm::GetTickCount();
    if (port < 1 || port > PortCount)
        return {LineEnd::NotOpen, false, 0, 0};
    OwedReply& owed = RepliesOwed[port - 1];
    const bool late = owed.Owed && start - owed.SinceTick <= OwedForMs;
    const LineResult result = CollectLine(port, line, maxLength, false, start, late);
    // A port that could not be opened sent no query and read nothing: what it was owed stays.
    if (result.End == LineEnd::NotOpen)
        return result;
    if (!queried) {
        // Nothing was asked: only a late line that came settles what was owed.
        owed.Owed = owed.Owed && !result.DiscardedLate;
        return result;
    }
    if (result.End == LineEnd::EndByte)
        owed.ReplyMs = result.EndedAtMs;
    // A late line that came long after the query was the earlier one's: this
    // reading's own reply is still to come.
    owed.Owed =
        result.End == LineEnd::TimeLimit && (!result.DiscardedLate || !CameAsPromptly(owed, result.DroppedAtMs));
    // The input ends in the first pass past its limit: the end is taken as that tick.
    owed.SinceTick = start + static_cast<uint32_t>(ReadTimeoutMs);
    return result;
}

void SettleOwedReply(uint8_t port) {
    if (port >= 1 && port <= PortCount)
        RepliesOwed[port - 1].Owed = false;
}
