// SPDX-License-Identifier: MIT
#include "fuzz_platform.h"

#include "comm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A reading makes a few calls per polling pass, at most one pass per millisecond
// of its one second, and one more per scripted result: a million calls can only
// be an endless loop.
constexpr size_t CallLimit = 1'000'000;

// The last status the unit was given: what the call right after it may do.
enum class Status { None, Error, Ready };

// One scripted reading. Start refills it from the fuzz input, and the comm functions read and
// change it. elapsed moves only in GetTickCount and when GetCommError plays a stalled queue, so no
// call waits in real time.
struct Script {
    uint32_t firstTick = 0;
    uint64_t elapsed = 0; // ms since the start; the tick count wraps, this does not
    uint8_t setup = 0;
    int16_t id = 0;
    // Times never decrease, so ArrivedCount can stop at the first byte still to come.
    std::vector<std::pair<uint64_t, char>> arrivals; // ms since the start, byte
    size_t readNext = 0;
    // Points into the input given to Start, which must therefore stay alive until the reading
    // ends.
    const uint8_t* results = nullptr;
    size_t resultsLeft = 0;
    size_t calls = 0;
    Status status = Status::None;
    uint16_t waiting = 0;
    bool room = false;
    bool hasDeadline = false;
    uint64_t deadlineMs = 0; // ms since the start at which the line input's limit has passed
    uint64_t lastTickMs = 0; // ms since the start at the last clock reading
    bool failsMidReply = false;
    uint64_t downAtMs = 0;
    bool stalled = false;
    fuzz_platform::Record record;
};

Script script;

enum Setup : uint8_t {
    RefuseValidation = 1,
    RefuseMode = 2,
    FailOpen = 4,
    FailClose = 8,
    StaleBytes = 16,
    FailsMidReply = 32,
    StopsDraining = 64,
};

[[noreturn]] void Misuse(const char* what) {
    std::fprintf(stderr, "finding: platform misused: %s\n", what);
    std::abort();
}

// Counts the call; every call but a status check forgets the last status.
void Call(bool statusCheck = false) {
    if (++script.calls > CallLimit)
        Misuse("a million calls in one reading: endless loop");
    // Taken on entry, so the step that a clock reading adds afterwards is not counted.
    script.record.EndMs = script.elapsed;
    if (!statusCheck)
        script.status = Status::None;
}

// The scripted result of this call; false once the script is used up, and the
// call then succeeds.
bool NextResult(uint8_t& result) {
    // A used-up script leaves result alone, so the value the caller preset decides.
    if (script.resultsLeft == 0)
        return false;
    result = *script.results++;
    --script.resultsLeft;
    return true;
}

void RequireDevice(int16_t id, const char* operation) {
    if (!script.record.Open || id != script.id) {
        std::fprintf(stderr, "finding: platform misused: %s on device %d, open device %d (%s)\n", operation, id,
                     script.id, script.record.Open ? "open" : "closed");
        std::abort();
    }
}

size_t ArrivedCount() {
    size_t count = script.readNext;
    while (count < script.arrivals.size() && script.arrivals[count].first <= script.elapsed)
        ++count;
    return count;
}

uint16_t LittleEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t LittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Turns the reply into timed bytes. All bytes between two pauses share one arrival time; 0xFF
// followed by a non-zero n is a pause of 8 * n ms. After a first pause of 0xFF 5 the bytes arrive
// at ms 41 instead of 1.
void ScriptArrivals(const uint8_t* reply, size_t length) {
    bool paused = false;
    uint64_t at = 1;
    script.downAtMs = 2;
    for (size_t i = 0; i < length; ++i) {
        if (reply[i] == 0xFF && i + 1 < length && reply[i + 1] != 0) {
            at += 8u * reply[++i];
            paused = true;
            continue;
        }
        if (!paused)
            script.downAtMs = at + 1;
        if (reply[i] == 0xFF && i + 1 < length)
            ++i;
        // Stale bytes are those ahead of the first pause: at ms 0 they are already waiting when
        // the reading starts, and an input flush drops them.
        const bool stale = (script.setup & StaleBytes) && !paused;
        script.arrivals.emplace_back(stale ? 0 : at, static_cast<char>(reply[i]));
    }
}

} // namespace

namespace fuzz_platform {

// The input is a 9-byte header, the reply and the results of the calls. Header bytes 0-1 are
// returned, 2-5 are the first tick, 6 the setup, 7 the device id and 8 the reply length, cut to
// what is there. An input shorter than the header is padded with zeros and has neither reply nor
// results.
int16_t Start(const uint8_t* data, size_t size) {
    script = Script{};
    uint8_t header[9] = {};
    std::memcpy(header, data, size < sizeof header ? size : sizeof header);
    const size_t rest = size < sizeof header ? 0 : size - sizeof header;
    const size_t replyLength = header[8] < rest ? header[8] : rest;
    script.firstTick = LittleEndian32(header + 2);
    script.setup = header[6];
    script.failsMidReply = (script.setup & FailsMidReply) != 0;
    script.id = header[7];
    ScriptArrivals(data + sizeof header, replyLength);
    script.results = data + sizeof header + replyLength;
    script.resultsLeft = rest - replyLength;
    return static_cast<int16_t>(LittleEndian16(header));
}

const Record& Recorded() { return script.record; }

} // namespace fuzz_platform

namespace comm {

int16_t BuildCommDCB(const char* text, DCB* dcb) {
    Call();
    if (!text || !dcb)
        Misuse("BuildCommDCB without a text or a DCB");
    const bool validation = std::strstr(text, " 19200,") != nullptr;
    const bool refused = (script.setup & (validation ? RefuseValidation : RefuseMode)) != 0;
    if (!refused)
        *dcb = DCB{};
    return refused ? -1 : 0;
}

int16_t OpenComm(const char* name, uint16_t, uint16_t) {
    Call();
    if (!name)
        Misuse("OpenComm without a name");
    if (script.record.Open)
        Misuse("OpenComm on a device that is open");
    if (script.setup & FailOpen)
        return OpenBusy;
    script.record.Opened = script.record.Open = true;
    return script.id;
}

int16_t SetCommState(const DCB* dcb) {
    Call();
    if (!dcb)
        Misuse("SetCommState without a DCB");
    RequireDevice(dcb->Id, "SetCommState");
    return 0;
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    Call(true);
    RequireDevice(id, "GetCommError");
    if (!stat)
        Misuse("GetCommError without a COMSTAT");
    if (script.failsMidReply && script.elapsed >= script.downAtMs)
        script.stalled = true;
    // The result selects the outcome: below 8 an error for this check alone, 8 to 15 a full
    // transmit queue, or a lasting stall if StopsDraining is set, and from 16 on a normal status.
    // A stalled line takes nothing from the script.
    uint8_t result = 255;
    if (!script.stalled)
        NextResult(result);
    if ((script.setup & StopsDraining) && !script.stalled && result >= 8 && result < 16) {
        // The queue does not move: the check waits out its bound, then gives up.
        script.stalled = true;
        // std::max keeps the time from going back when the deadline has already passed; without a
        // deadline the stall lasts StallLimitMs.
        script.elapsed =
            script.hasDeadline ? std::max(script.elapsed, script.deadlineMs) : script.elapsed + StallLimitMs;
        script.record.EndMs = script.elapsed;
    }
    if (script.stalled) {
        *stat = COMSTAT{0xFFFF, 0xFFFF};
        script.status = Status::Error;
        script.record.WentDown = true;
        return LineDown;
    }
    if (result < 8) {
        // Nothing in the record means anything now; a caller that reads it anyway reads nonsense.
        *stat = COMSTAT{0xFFFF, 0};
        script.status = Status::Error;
        return 1;
    }
    const size_t waiting = ArrivedCount() - script.readNext;
    script.waiting = static_cast<uint16_t>(waiting < 0xFFFF ? waiting : 0xFFFF);
    // Results 8 to 15 give 108 to 115, which is no room; from 16 on the remainder is below 100,
    // and the preset 255 gives 55.
    const uint16_t outQueue = static_cast<uint16_t>(result < 16 ? 100 + result : result % 100);
    // The unit opens the meter's port with a transmit queue of 100 bytes.
    script.room = outQueue < 100;
    *stat = COMSTAT{script.waiting, outQueue};
    script.status = Status::Ready;
    return 0;
}

void SetCommDeadline(int16_t id, uint32_t startTick, uint32_t limitMs) {
    Call();
    RequireDevice(id, "SetCommDeadline");
    if (script.hasDeadline)
        Misuse("SetCommDeadline twice without ClearCommDeadline");
    // The tick count may wrap, so the deadline is worked out from lastTickMs, and that fits only
    // if startTick is the same clock reading.
    if (script.record.Ticks.empty() || startTick != script.record.Ticks.back())
        Misuse("SetCommDeadline with a start tick other than the clock's last reading");
    script.hasDeadline = true;
    // The limit itself is still in time: from ms 0 with a limit of 1000 the deadline is 1001.
    script.deadlineMs = script.lastTickMs + limitMs + 1;
}

void ClearCommDeadline(int16_t id) {
    Call();
    RequireDevice(id, "ClearCommDeadline");
    if (!script.hasDeadline)
        Misuse("ClearCommDeadline without a deadline");
    script.hasDeadline = false;
}

int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    // Saved first because Call clears the status: one check allows one read, and the next byte
    // needs a new check.
    const Status status = script.status;
    const uint16_t waiting = script.waiting;
    Call();
    RequireDevice(id, "ReadComm");
    if (status != Status::Ready || waiting == 0)
        Misuse("ReadComm without a status check that found a byte waiting");
    if (!buffer || count != 1)
        Misuse("ReadComm for other than one byte");
    uint8_t result = 255;
    // No byte this time, but it stays queued, as readNext has not moved.
    if (NextResult(result) && result < 16)
        return 0;
    const char byte = script.arrivals[script.readNext++].second;
    static_cast<char*>(buffer)[0] = byte;
    script.record.Delivered += byte;
    return 1;
}

int16_t TransmitCommChar(int16_t id, char byte) {
    const Status status = script.status;
    const bool room = script.room;
    Call();
    RequireDevice(id, "TransmitCommChar");
    if (status != Status::Ready || !room)
        Misuse("TransmitCommChar without a status check that found room");
    uint8_t result = 255;
    if (NextResult(result) && result < 32)
        return 1;
    script.record.Transmitted += byte;
    return 0;
}

int16_t FlushComm(int16_t id, int16_t queue) {
    Call();
    RequireDevice(id, "FlushComm");
    // Drops only what has arrived by now; later bytes of the reply still come.
    if (queue == 1)
        script.readNext = ArrivedCount();
    else if (queue != 0)
        Misuse("FlushComm of a queue other than 0 and 1");
    return 0;
}

int16_t CloseComm(int16_t id) {
    Call();
    RequireDevice(id, "CloseComm");
    if (script.hasDeadline)
        Misuse("CloseComm while a line input's deadline is set");
    if (script.setup & FailClose) {
        // Open stays true, so another OpenComm before a close that succeeds counts as misuse.
        script.record.CloseRefused = true;
        return -1;
    }
    script.record.Open = false;
    return 0;
}

DownCause GetCommDownCause(int16_t id) {
    // No Call here, so asking for the cause neither counts toward the limit nor forgets the last
    // status.
    RequireDevice(id, "GetCommDownCause");
    return DownGone;
}

uint32_t GetTickCount() {
    Call();
    const uint32_t now = static_cast<uint32_t>(script.firstTick + script.elapsed);
    if (script.record.Ticks.empty())
        script.record.StartMs = script.elapsed;
    script.lastTickMs = script.elapsed;
    script.record.Ticks.push_back(now);
    if (script.record.WentDown)
        ++script.record.TicksAfterDown;
    uint8_t result = 0;
    NextResult(result);
    // Results below 192 step 1 ms, 192 steps 16 and 255 steps 1024. A used-up script still steps 1
    // ms, so a wait on the clock ends. The returned tick was taken before the step.
    const uint64_t step = result < 192 ? 1 : 16u * (result - 191u);
    script.elapsed += step;
    script.record.JumpedMs += step - 1;
    return now;
}

} // namespace comm
