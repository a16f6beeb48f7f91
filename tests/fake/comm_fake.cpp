// SPDX-License-Identifier: MIT
// The scripted fake behind platform/comm.h, for unit tests.
#include "comm_fake.h"
#include "comm.h"
#include "mode_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

namespace {

// Keeps one global script holding four simulated serial devices and a clock, which the functions
// in fake set up and inspect and the functions in comm act out. A comm call on a device records
// its text first, then looks for an open device with that id, spends a scripted failure if one is
// left, and otherwise changes the device's state. Time moves only through SetClock, GetTickCount
// and Reset, so arrivals and line drops come due as the code under test asks for the clock. Reset
// must run before the first OpenComm, because it gives each device the id that a successful open
// returns.
constexpr int DeviceCount = 4;
// A loop that never ends would hang the test run; this many calls means one.
constexpr size_t CallLimit = 5'000'000;

// The failure counters hold what is still to be spent. Input stays in arrivals for good: entries
// before readNext were read or flushed, those from readNext on are unread and sorted by tick.
struct Device {
    int16_t openResult = 0; // set to the device's id by Reset
    bool open = false;
    int failedSetStates = 0;
    int failedFlushes = 0;
    int failedCloses = 0;
    int failedStatusChecks = 0;
    int failedReads = 0;
    int16_t failedReadResult = 0;
    bool lineDrops = false;
    uint32_t lineDropTick = 0;
    std::vector<uint16_t> outQueue;
    size_t outQueueNext = 0;
    int refusedTransmits = 0;
    bool refuseFirstAttempts = false;
    bool lastAttemptRefused = false;
    char lastRefusedByte = '\0';
    std::vector<std::pair<uint32_t, char>> arrivals;
    size_t readNext = 0;
    std::string transmitted;
    std::string settings; // of the last SetCommState, "9600,N,8,1"
    bool deadline = false;
    fake::Meter meter;
    std::string lineToMeter; // bytes handed over since the last CR
};

// Reset replaces this object as a whole, so state kept in here cannot leak from one test into the
// next.
struct Script {
    std::set<std::string> refusedTexts;
    std::array<Device, DeviceCount> devices;
    uint32_t now = 0;
    uint32_t step = 1;
    std::vector<std::string> calls;
};

Script script;

void Record(std::string call) {
    if (script.calls.size() >= CallLimit) {
        ADD_FAILURE() << "the fake platform was called " << CallLimit << " times: endless loop";
        // ADD_FAILURE only notes the failure and returns, so without the abort the loop would go
        // on.
        std::abort();
    }
    script.calls.push_back(std::move(call));
}

Device& DeviceOf(int port) {
    if (port < 1 || port > DeviceCount) {
        ADD_FAILURE() << "the fake has no COM" << port;
        // There is no device to return a reference to, so the run cannot continue past a wrong
        // port.
        std::abort();
    }
    return script.devices[static_cast<size_t>(port - 1)];
}

// The open device with this id, or null (and a failed test).
Device* OpenDevice(int16_t id, const char* operation) {
    for (int port = 1; port <= DeviceCount; ++port)
        if (fake::IdOf(port) == id && DeviceOf(port).open)
            return &DeviceOf(port);
    ADD_FAILURE() << operation << " on device " << id << ", which is not open";
    return nullptr;
}

// Ticks compare across the wrap of the clock at 2^32.
bool Reached(uint32_t tick) { return static_cast<int32_t>(script.now - tick) >= 0; }

// Bytes read or flushed count as arrived even when a test sets the clock back.
size_t ArrivedCount(const Device& device) {
    // The scan stops at the first byte that is not due yet, which is enough because Arrive keeps
    // the unread part in tick order.
    size_t count = device.readNext;
    while (count < device.arrivals.size() && Reached(device.arrivals[count].first))
        ++count;
    return count;
}

// The waits of the line input and the deadline that bounds them: how the
// serial unit waits, not what it does on the line.
bool IsPolling(const std::string& call) {
    return call.starts_with("GetCommError") || call.starts_with("GetCommDownCause") || call.starts_with("ReadComm") ||
           call == "GetTickCount" || call.starts_with("SetCommDeadline") || call.starts_with("ClearCommDeadline");
}

// The settings of a DCB as a mode text writes them; empty for one that no mode text filled.
std::string SettingsText(const comm::DCB& dcb) {
    if (dcb.BaudRate == 0)
        return "";
    // StopBits is an index here, so 1 is written as "1.5" and 2 as "2"; the caller's range check
    // keeps larger values out of the array.
    const char* stop[] = {"1", "1.5", "2"};
    return std::to_string(dcb.BaudRate) + "," + dcb.Parity + "," + std::to_string(dcb.ByteSize) + "," +
           (dcb.StopBits <= 2 ? stop[dcb.StopBits] : "?");
}

// Counts down a scripted failure; true while one is left.
bool TakeFailure(int& count) {
    if (count <= 0)
        return false;
    --count;
    return true;
}

// Counted refusals go first and leave the remembered attempt alone. With refuseFirstAttempts,
// sending 'A' three times gives refused, accepted, refused, since the acceptance clears the
// memory. Sending 'A', 'B', 'A' gets all three refused, as no byte directly follows its own
// refusal.
bool RefusesTransmission(Device& device, char byte) {
    if (TakeFailure(device.refusedTransmits))
        return true;
    if (!device.refuseFirstAttempts)
        return false;
    const bool retry = device.lastAttemptRefused && device.lastRefusedByte == byte;
    device.lastAttemptRefused = !retry;
    device.lastRefusedByte = byte;
    return !retry;
}

} // namespace

namespace fake {

int16_t IdOf(int port) { return static_cast<int16_t>(3 + port); }

void Reset() {
    script = Script{};
    // A fresh Device has openResult 0, which is no device's id, so OpenComm would return 0 and
    // leave the port closed.
    for (int port = 1; port <= DeviceCount; ++port)
        DeviceOf(port).openResult = IdOf(port);
}
void RefuseText(const std::string& text) { script.refusedTexts.insert(text); }
void SetOpenResult(int16_t result, int port) { DeviceOf(port).openResult = result; }
void FailSetStates(int count, int port) { DeviceOf(port).failedSetStates = count; }
void FailFlushes(int count, int port) { DeviceOf(port).failedFlushes = count; }
void FailCloses(int count, int port) { DeviceOf(port).failedCloses = count; }
void FailStatusChecks(int count, int port) { DeviceOf(port).failedStatusChecks = count; }
void FailReads(int count, int16_t result, int port) {
    DeviceOf(port).failedReads = count;
    DeviceOf(port).failedReadResult = result;
}
void SetOutQueue(std::vector<uint16_t> counts, int port) {
    DeviceOf(port).outQueue = std::move(counts);
    // The new list starts at its first count, however far the old one was used up.
    DeviceOf(port).outQueueNext = 0;
}
void RefuseTransmits(int count, int port) { DeviceOf(port).refusedTransmits = count; }
void RefuseFirstAttempts(int port) { DeviceOf(port).refuseFirstAttempts = true; }
void DropLine(uint32_t tick, int port) {
    DeviceOf(port).lineDrops = true;
    DeviceOf(port).lineDropTick = tick;
}
void SetClock(uint32_t now, uint32_t step) {
    script.now = now;
    script.step = step;
}
uint32_t Now() { return script.now; }

void Arrive(uint32_t tick, const std::string& bytes, int port) {
    Device& device = DeviceOf(port);
    for (char byte : bytes)
        device.arrivals.emplace_back(tick, byte);
    // Only the unread part is sorted, so readNext stays valid. The stable sort keeps bytes of one
    // tick in the order given, and the signed difference orders ticks across the wrap: 0xFFFFFFF0
    // comes before 0x10 because the difference is -32.
    std::stable_sort(device.arrivals.begin() + static_cast<long>(device.readNext), device.arrivals.end(),
                     [](const auto& a, const auto& b) { return static_cast<int32_t>(a.first - b.first) < 0; });
}

std::string Unread(int port) {
    const Device& device = DeviceOf(port);
    std::string bytes;
    for (size_t i = device.readNext; i < ArrivedCount(device); ++i)
        bytes += device.arrivals[i].second;
    return bytes;
}

bool IsOpen(int port) { return DeviceOf(port).open; }
std::string LineSettings(int port) { return DeviceOf(port).settings; }
bool HasDeadline(int port) { return DeviceOf(port).deadline; }

void AttachMeter(Meter meter, int port) { DeviceOf(port).meter = std::move(meter); }

std::vector<std::string> Calls(bool withPolling) {
    std::vector<std::string> calls;
    for (const auto& call : script.calls)
        if (withPolling || !IsPolling(call))
            calls.push_back(call);
    return calls;
}

std::string Transmitted(int port) { return DeviceOf(port).transmitted; }
// Transmitted bytes are forgotten too, but lineToMeter is kept, so a line that is half sent still
// reaches the meter whole.
void ForgetCalls() {
    script.calls.clear();
    for (Device& device : script.devices)
        device.transmitted.clear();
}

} // namespace fake

namespace comm {

// A refused text returns before the DCB is touched, so the caller keeps its old contents. For
// other texts the call succeeds whatever ParseModeText made of them.
int16_t BuildCommDCB(const char* text, DCB* dcb) {
    Record("BuildCommDCB(" + std::string(text) + ")");
    if (script.refusedTexts.count(text))
        return -1;
    // The platform's parser fills what it can read; the fake takes any other text too.
    *dcb = DCB{};
    int port = 0;
    ParseModeText(text, *dcb, port);
    return 0;
}

int16_t OpenComm(const char* name, uint16_t inQueue, uint16_t outQueue) {
    Record("OpenComm(" + std::string(name) + "," + std::to_string(inQueue) + "," + std::to_string(outQueue) + ")");
    const std::string text = name;
    // The length is tested first, so text[3] is read only when it exists, and a longer name such
    // as "COM12" is turned away.
    if (text.size() != 4 || !text.starts_with("COM") || text[3] < '1' || text[3] > '4') {
        ADD_FAILURE() << "OpenComm of " << text << ", which the fake does not model";
        return OpenBadName;
    }
    const int port = text[3] - '0';
    Device& device = DeviceOf(port);
    if (device.open) {
        ADD_FAILURE() << "OpenComm while " << text << " is open";
        return OpenBusy;
    }
    const int16_t result = device.openResult;
    // A scripted result serves one open. If COM2 is scripted to return -2, this call returns -2
    // and leaves it closed, and the next one returns 5 and opens it.
    device.openResult = fake::IdOf(port);
    device.open = result == fake::IdOf(port);
    return result;
}

// The device is found by dcb->Id, and a failed call leaves the earlier settings in place.
int16_t SetCommState(const DCB* dcb) {
    Record("SetCommState(" + std::to_string(dcb->Id) + ")");
    Device* device = OpenDevice(dcb->Id, "SetCommState");
    if (!device || TakeFailure(device->failedSetStates))
        return -1;
    device->settings = SettingsText(*dcb);
    return 0;
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    Record("GetCommError(" + std::to_string(id) + ")");
    Device* device = OpenDevice(id, "GetCommError");
    if (!device)
        return LineDown;
    // A dropped line is reported before any scripted failure is spent, and stat is filled only
    // when the call returns 0.
    if (device->lineDrops && Reached(device->lineDropTick))
        return LineDown;
    if (TakeFailure(device->failedStatusChecks))
        return 1;
    stat->cbInQue = static_cast<uint16_t>(ArrivedCount(*device) - device->readNext);
    // Each successful check uses up one count, so {3, 1} is reported as 3, 1, 0, 0; failed checks
    // use none.
    stat->cbOutQue = device->outQueueNext < device->outQueue.size() ? device->outQueue[device->outQueueNext++] : 0;
    return 0;
}

// Only the flag is kept. The tick and limit go into the record and cut no read short.
void SetCommDeadline(int16_t id, uint32_t startTick, uint32_t limitMs) {
    Record("SetCommDeadline(" + std::to_string(id) + "," + std::to_string(startTick) + "," + std::to_string(limitMs) +
           ")");
    if (Device* device = OpenDevice(id, "SetCommDeadline"))
        device->deadline = true;
}

void ClearCommDeadline(int16_t id) {
    Record("ClearCommDeadline(" + std::to_string(id) + ")");
    if (Device* device = OpenDevice(id, "ClearCommDeadline"))
        device->deadline = false;
}

// Hands over at most one byte per call, whatever count asks for. Calling it with nothing waiting
// fails the test and spends no scripted failure.
int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    Record("ReadComm(" + std::to_string(id) + "," + std::to_string(count) + ")");
    Device* device = OpenDevice(id, "ReadComm");
    if (!device)
        return -1;
    if (device->readNext >= ArrivedCount(*device)) {
        ADD_FAILURE() << "ReadComm with nothing waiting";
        return 0;
    }
    if (TakeFailure(device->failedReads)) {
        if (device->failedReadResult != 0)
            static_cast<char*>(buffer)[0] = device->arrivals[device->readNext++].second;
        return device->failedReadResult;
    }
    static_cast<char*>(buffer)[0] = device->arrivals[device->readNext++].second;
    return 1;
}

int16_t TransmitCommChar(int16_t id, char byte) {
    char hex[8];
    // Without the cast a negative char would be widened with its sign, and 0xFF would print as
    // 0xFFFFFFFF.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(byte));
    Record("TransmitCommChar(" + std::to_string(id) + "," + hex + ")");
    Device* device = OpenDevice(id, "TransmitCommChar");
    // A refused byte is recorded as a call but reaches neither Transmitted nor the meter.
    if (!device || RefusesTransmission(*device, byte))
        return -1;
    device->transmitted += byte;
    if (device->meter && byte == '\r') {
        const std::string line = std::move(device->lineToMeter);
        // A moved-from string has no specified content, so it is cleared before the meter runs and
        // the next line starts empty.
        device->lineToMeter.clear();
        device->meter(line, script.now);
    } else {
        device->lineToMeter += byte;
    }
    return 0;
}

int16_t FlushComm(int16_t id, int16_t queue) {
    Record("FlushComm(" + std::to_string(id) + "," + std::to_string(queue) + ")");
    Device* device = OpenDevice(id, "FlushComm");
    if (!device || TakeFailure(device->failedFlushes))
        return -1;
    // Only queue 1 discards anything: readNext moves past what has arrived, and bytes due later
    // still come. Other queue numbers just succeed.
    if (queue == 1)
        device->readNext = ArrivedCount(*device);
    return 0;
}

int16_t CloseComm(int16_t id) {
    Record("CloseComm(" + std::to_string(id) + ")");
    Device* device = OpenDevice(id, "CloseComm");
    if (!device || TakeFailure(device->failedCloses))
        return -1;
    // Reached only when the close succeeds; a failed one leaves the device open. Unread bytes,
    // settings and unspent failures outlive the close.
    device->open = false;
    device->lineDrops = false;
    device->deadline = false;
    return 0;
}

DownCause GetCommDownCause(int16_t id) {
    Record("GetCommDownCause(" + std::to_string(id) + ")");
    // Called only to fail the test for an id that is not open; the answer is the same either way.
    OpenDevice(id, "GetCommDownCause");
    return DownGone;
}

uint32_t GetTickCount() {
    Record("GetTickCount");
    const uint32_t now = script.now;
    // The unsigned sum wraps at 2^32, which Reached allows for.
    script.now += script.step;
    return now;
}

// Spends no scripted close failure, unlike CloseComm.
void ReleaseAllDevices() {
    Record("ReleaseAllDevices");
    for (Device& device : script.devices)
        device.open = false;
}

} // namespace comm
