// SPDX-License-Identifier: MIT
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

// A line input as it ended, with the pace of the bytes of the line it was
// collecting when it ended (those after a dropped line).
struct Collected {
    LineResult result;
    uint32_t endedAtMs;   // counted from the start of the input
    uint32_t firstByteMs; // when the line's first byte came
    uint32_t lastByteMs;  // when its last byte came
    uint32_t bytes;       // every byte the line took, ignored ones too
};

// The passes of a line input that began at the start tick and ends at the
// first pass more than limitMs after it. With dropFirst, the first line to
// end at its end byte is emptied and the input goes on.
Collected CollectLine(uint8_t port, ShortText& line, uint8_t maxLength, bool echo, uint32_t start, uint32_t limitMs,
                      bool dropFirst) {
    Collected got{{LineEnd::NotOpen, false}, 0, 0, 0, 0};
    const PortEntry* entry = OpenEntry(port);
    if (!entry)
        return got;
    // The backend may then wait in the system between bytes, up to the limit.
    comm::SetCommDeadline(entry->CommId, start, limitMs);
    got.result.End = LineEnd::TimeLimit;
    for (bool ended = false; !ended;) {
        const uint8_t length = line.Length;
        bool lineDown = false;
        const char byte = TakeByte(*entry, lineDown);
        // A line that hangs up mid-reply leaves a fragment, which is no reply.
        if (lineDown) {
            line.Length = 0;
            got.result.End =
                comm::GetCommDownCause(entry->CommId) == comm::DownTelnet ? LineEnd::Telnet : LineEnd::LineDown;
            break;
        }
        // Unsigned difference: the limit holds across the wrap of the tick count
        // and across its sign boundary.
        got.endedAtMs = comm::GetTickCount() - start;
        ended = got.endedAtMs > limitMs;
        if (byte != '\0') {
            got.firstByteMs = got.bytes == 0 ? got.endedAtMs : got.firstByteMs;
            got.lastByteMs = got.endedAtMs;
            ++got.bytes;
        }
        if (!EditLine(port, *entry, line, byte, length, maxLength, echo))
            continue;
        if (dropFirst && !got.result.DiscardedLate) {
            line.Length = 0;
            got.result.DiscardedLate = true;
            got.bytes = 0;
        } else {
            got.result.End = LineEnd::EndByte;
            ended = true;
        }
    }
    comm::ClearCommDeadline(entry->CommId);
    return got;
}

// Whether the line's bytes were still coming when the input ran out of time:
// its last byte came sooner before the end than the line, at its own pace
// (and no faster than a few byte times), would have gone quiet.
bool StillArriving(const Collected& got) {
    if (got.bytes == 0)
        return false;
    const uint32_t paceMs = got.bytes > 1 ? (got.lastByteMs - got.firstByteMs) / (got.bytes - 1) : 0;
    const uint32_t quietMs = 2 * paceMs > ArrivingGapMs ? 2 * paceMs : ArrivingGapMs;
    return got.endedAtMs - got.lastByteMs < quietMs;
}

bool BytesWaiting(const PortEntry& entry) {
    comm::COMSTAT stat{};
    return comm::GetCommError(entry.CommId, &stat) == 0 && stat.cbInQue > 0;
}

// Takes what comes until nothing came for QuietLineMs, or StrayLineMs went by.
void WaitForQuietLine(const PortEntry& entry) {
    const uint32_t start = comm::GetTickCount();
    uint32_t lastByte = start;
    comm::SetCommDeadline(entry.CommId, lastByte, QuietLineMs);
    for (;;) {
        bool lineDown = false;
        const char byte = TakeByte(entry, lineDown);
        if (lineDown)
            break;
        const uint32_t now = comm::GetTickCount();
        if (now - start > StrayLineMs)
            break;
        if (byte != '\0') {
            lastByte = now;
            comm::ClearCommDeadline(entry.CommId);
            comm::SetCommDeadline(entry.CommId, lastByte, QuietLineMs);
        } else if (now - lastByte > QuietLineMs) {
            break;
        }
    }
    comm::ClearCommDeadline(entry.CommId);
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
    CollectLine(port, line, maxLength, echo, start, static_cast<uint32_t>(ReadTimeoutMs), false);
}

bool FlushForQuery(uint8_t port) {
    const PortEntry* entry = OpenEntry(port);
    if (!entry)
        return false;
    const bool stray = BytesWaiting(*entry);
    FlushPort(port, 'B');
    OwedReply& owed = RepliesOwed[port - 1];
    bool dropped = false;
    if (owed.Owed) {
        const uint32_t now = comm::GetTickCount();
        const uint32_t since = now - owed.QueryTick;
        if (since <= OwedForMs) {
            ShortText heard{};
            const Collected got = CollectLine(port, heard, ShortTextCapacity, false, now, OwedForMs - since, false);
            dropped = got.result.End == LineEnd::EndByte;
            FlushPort(port, 'B');
        }
        owed.Owed = false;
    } else if (stray) {
        WaitForQuietLine(*entry);
        FlushPort(port, 'B');
    }
    return dropped;
}

LineResult ReadReply(uint8_t port, ShortText& line, uint8_t maxLength, bool queried) {
    line.Length = 0;
    const uint32_t start = comm::GetTickCount();
    if (port < 1 || port > PortCount)
        return {LineEnd::NotOpen, false};
    OwedReply& owed = RepliesOwed[port - 1];
    const bool late = !queried && owed.Owed && start - owed.QueryTick <= OwedForMs;
    const Collected got = CollectLine(port, line, maxLength, false, start, static_cast<uint32_t>(ReadTimeoutMs), late);
    LineResult result = got.result;
    if (result.End == LineEnd::TimeLimit && StillArriving(got))
        result.End = LineEnd::Cut;
    // A port that could not be opened sent no query and read nothing: what it was owed stays.
    if (result.End == LineEnd::NotOpen)
        return result;
    if (!queried) {
        // Nothing was asked: only a late line that came settles what was owed.
        owed.Owed = owed.Owed && !result.DiscardedLate;
        return result;
    }
    // Out of time, the meter may still answer, in the next reading's time.
    owed.Owed = result.End == LineEnd::TimeLimit || result.End == LineEnd::Cut;
    owed.QueryTick = start;
    return result;
}

void SettleOwedReply(uint8_t port) {
    if (port >= 1 && port <= PortCount)
        RepliesOwed[port - 1].Owed = false;
}
