// The scripted fake behind platform/comm.h, for unit tests.
#include "comm_fake.h"
#include "comm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// The one id that counts as an open device. OpenComm opens the device exactly when its scripted
// result equals this value, so any other result leaves it closed.
constexpr int16_t FakeId = 5;
// A loop that never ends would hang the test run; this many calls means one.
constexpr size_t CallLimit = 5'000'000;

// The setters in fake write this state and the functions in comm use it up as they are called. The
// initializers are the defaults that Reset restores.
struct Script {
    std::set<std::string> refusedTexts;
    int16_t openResult = FakeId;
    bool open = false;
    int failedCloses = 0;
    int failedStatusChecks = 0;
    bool lineDrops = false;
    // Read only while lineDrops is set, since 0 is itself a valid tick.
    uint32_t lineDropTick = 0;
    std::vector<uint16_t> outQueue;
    size_t outQueueNext = 0;
    int refusedTransmits = 0;
    uint32_t now = 0;
    uint32_t step = 1;
    // One entry per byte. Entries from readNext on stay in tick order, which ArrivedCount relies
    // on when it stops at the first byte not yet due.
    std::vector<std::pair<uint32_t, char>> arrivals;
    size_t readNext = 0;
    std::vector<std::string> calls;
    std::string transmitted;
};

Script script;

// The comm functions call this before any check, so refused and failed calls are in the record
// too.
void Record(std::string call) {
    if (script.calls.size() >= CallLimit) {
        ADD_FAILURE() << "the fake platform was called " << CallLimit << " times: endless loop";
        // ADD_FAILURE only notes the failure and returns, which would let the endless loop go on.
        std::abort();
    }
    script.calls.push_back(std::move(call));
}

bool KnownDevice(int16_t id, const char* operation) {
    if (script.open && id == FakeId)
        return true;
    ADD_FAILURE() << operation << " on device " << id << ", which is not open";
    return false;
}

// Ticks compare across the wrap of the clock at 2^32.
bool Reached(uint32_t tick) { return static_cast<int32_t>(script.now - tick) >= 0; }

// Bytes read or flushed count as arrived even when a test sets the clock back.
size_t ArrivedCount() {
    size_t count = script.readNext;
    // With readNext 2, ticks 0, 0, 5, 9 and the clock at 5, the count is 3.
    while (count < script.arrivals.size() && Reached(script.arrivals[count].first))
        ++count;
    return count;
}

// Calls with arguments are matched by their start; GetTickCount is recorded without any, so it is
// compared whole.
bool IsPolling(const std::string& call) {
    return call.starts_with("GetCommError") || call.starts_with("ReadComm") || call == "GetTickCount";
}

} // namespace

namespace fake {

void Reset() { script = Script{}; }
void RefuseText(const std::string& text) { script.refusedTexts.insert(text); }
void SetOpenResult(int16_t result) { script.openResult = result; }
void FailCloses(int count) { script.failedCloses = count; }
void FailStatusChecks(int count) { script.failedStatusChecks = count; }
void SetOutQueue(std::vector<uint16_t> counts) {
    script.outQueue = std::move(counts);
    script.outQueueNext = 0;
}
void RefuseTransmits(int count) { script.refusedTransmits = count; }
void DropLine(uint32_t tick) {
    script.lineDrops = true;
    script.lineDropTick = tick;
}
// A step of 0 makes the clock stand still.
void SetClock(uint32_t now, uint32_t step) {
    script.now = now;
    script.step = step;
}
uint32_t Now() { return script.now; }

void Arrive(uint32_t tick, const std::string& bytes) {
    for (char byte : bytes)
        script.arrivals.emplace_back(tick, byte);
    // Only unread bytes are sorted, because readNext is an index and must keep the read ones
    // before it. The stable sort keeps bytes of the same tick in sending order. The signed
    // difference puts 0xFFFFFFF0 before 0x10 (-32), across the wrap.
    std::stable_sort(script.arrivals.begin() + static_cast<long>(script.readNext), script.arrivals.end(),
                     [](const auto& a, const auto& b) { return static_cast<int32_t>(a.first - b.first) < 0; });
}

std::string Unread() {
    std::string bytes;
    for (size_t i = script.readNext; i < ArrivedCount(); ++i)
        bytes += script.arrivals[i].second;
    return bytes;
}

std::vector<std::string> Calls(bool withPolling) {
    std::vector<std::string> calls;
    for (const auto& call : script.calls)
        if (withPolling || !IsPolling(call))
            calls.push_back(call);
    return calls;
}

std::string Transmitted() { return script.transmitted; }
// This also restarts the count towards CallLimit.
void ForgetCalls() {
    script.calls.clear();
    script.transmitted.clear();
}

} // namespace fake

namespace comm {

int16_t BuildCommDCB(const char* text, DCB* dcb) {
    Record("BuildCommDCB(" + std::string(text) + ")");
    // A refused text leaves dcb untouched; an accepted one is not parsed and yields a default DCB.
    if (script.refusedTexts.count(text))
        return -1;
    *dcb = DCB{};
    return 0;
}

int16_t OpenComm(const char* name, uint16_t inQueue, uint16_t outQueue) {
    Record("OpenComm(" + std::string(name) + "," + std::to_string(inQueue) + "," + std::to_string(outQueue) + ")");
    if (script.open) {
        ADD_FAILURE() << "OpenComm while the device is open";
        return OpenBusy;
    }
    const int16_t result = script.openResult;
    // A scripted result serves one open; the next one succeeds again unless scripted anew.
    script.openResult = FakeId;
    script.open = result == FakeId;
    return result;
}

int16_t SetCommState(const DCB* dcb) {
    Record("SetCommState(" + std::to_string(dcb->Id) + ")");
    return KnownDevice(dcb->Id, "SetCommState") ? 0 : -1;
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    Record("GetCommError(" + std::to_string(id) + ")");
    if (!KnownDevice(id, "GetCommError"))
        return -1;
    // Tested before the failed checks, so a dropped line does not use up their count.
    if (script.lineDrops && Reached(script.lineDropTick))
        return LineDown;
    if (script.failedStatusChecks > 0) {
        --script.failedStatusChecks;
        return 1;
    }
    stat->cbInQue = static_cast<uint16_t>(ArrivedCount() - script.readNext);
    // Only a successful check takes an entry: a script of 3, 1 reports 3, then 1, then 0.
    stat->cbOutQue = script.outQueueNext < script.outQueue.size() ? script.outQueue[script.outQueueNext++] : 0;
    return 0;
}

void SetCommDeadline(int16_t id, uint32_t startTick, uint32_t limitMs) {
    Record("SetCommDeadline(" + std::to_string(id) + "," + std::to_string(startTick) + "," + std::to_string(limitMs) +
           ")");
    KnownDevice(id, "SetCommDeadline");
}

void ClearCommDeadline(int16_t id) {
    Record("ClearCommDeadline(" + std::to_string(id) + ")");
    KnownDevice(id, "ClearCommDeadline");
}

int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    Record("ReadComm(" + std::to_string(id) + "," + std::to_string(count) + ")");
    if (!KnownDevice(id, "ReadComm"))
        return -1;
    if (script.readNext >= ArrivedCount()) {
        ADD_FAILURE() << "ReadComm with nothing waiting";
        return 0;
    }
    // One byte per call, whatever count asks for, so a caller must loop to get more.
    static_cast<char*>(buffer)[0] = script.arrivals[script.readNext++].second;
    return 1;
}

int16_t TransmitCommChar(int16_t id, char byte) {
    char hex[8];
    // Without the cast a negative char would be sign-extended: 0xE9 would become 0xFFFFFFE9 and
    // overrun the eight characters.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(byte));
    Record("TransmitCommChar(" + std::to_string(id) + "," + hex + ")");
    if (!KnownDevice(id, "TransmitCommChar"))
        return -1;
    if (script.refusedTransmits > 0) {
        // A refused byte shows in the calls but not in transmitted.
        --script.refusedTransmits;
        return -1;
    }
    script.transmitted += byte;
    return 0;
}

int16_t FlushComm(int16_t id, int16_t queue) {
    Record("FlushComm(" + std::to_string(id) + "," + std::to_string(queue) + ")");
    if (!KnownDevice(id, "FlushComm"))
        return -1;
    // Skips what has arrived by now; bytes due at a later tick still come.
    if (queue == 1)
        script.readNext = ArrivedCount();
    return 0;
}

int16_t CloseComm(int16_t id) {
    Record("CloseComm(" + std::to_string(id) + ")");
    if (!KnownDevice(id, "CloseComm"))
        return -1;
    if (script.failedCloses > 0) {
        // The device stays open after a failed close, so the caller can try again.
        --script.failedCloses;
        return -1;
    }
    script.open = false;
    script.lineDrops = false;
    return 0;
}

uint32_t GetTickCount() {
    Record("GetTickCount");
    // The caller gets the tick before the step: after Reset, calls return 0, 1, 2. Unsigned
    // addition wraps to 0 after 0xFFFFFFFF.
    const uint32_t now = script.now;
    script.now += script.step;
    return now;
}

// Closes without an id and without using up a scripted failed close.
void ReleaseAllDevices() {
    Record("ReleaseAllDevices");
    script.open = false;
}

} // namespace comm
