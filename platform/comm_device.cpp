// SPDX-License-Identifier: MIT
// The communications calls of comm.h above the transports, once for every
// system and every kind of device: the device table, the bytes read ahead
// and held back, the deadline, the stall rule and the status check.
#include "comm.h"
#include "deadline_wait.h"
#include "known_hosts.h"
#include "net_socket.h"
#include "transport.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace comm {

namespace {

constexpr int CountLimit = 65535;
constexpr int64_t NsPerMs = 1'000'000;

// Bytes taken from the line in one call and handed out by later ReadComm
// calls: the serial unit reads one byte per call, the system gladly gives many.
constexpr int AheadSize = 256;
// Bytes that TransmitCommChar holds back while the caller goes on
// transmitting: the serial unit hands over a command byte by byte, and one
// write of the whole command spares the line a wake-up per byte.
constexpr int HeldSize = 256;
// A transmit queue held up by the system's own queue (a real line draining
// at its baud rate) is looked at again after this long.
constexpr int64_t DrainPollNs = 1'000'000;

struct Device {
    const Transport* transport; // null for a free slot
    bool down;                  // hung up, vanished or stalled: every check says so until the close
    DownCause cause;
    uint16_t outQueueSize; // a transmit queue this full waits for room
    LastCall last;         // the call before the next status check
    bool hasDeadline;
    int64_t deadlineNs; // ClockNs() at which the line input's limit has passed
    int aheadStart;     // read-ahead bytes not handed out yet: ahead[aheadStart, aheadEnd)
    int aheadEnd;
    uint8_t ahead[AheadSize];
    int heldCount; // bytes transmitted but not yet handed to the line: held[0, heldCount)
    uint8_t held[HeldSize];
};

Device Devices[DeviceLimit];
// Whose a slot is: the readings of different devices open and close theirs at
// the same time, each then alone with its own slot.
std::atomic<bool> SlotTaken[DeviceLimit];

int SlotOf(const Device& device) { return static_cast<int>(&device - Devices); }

Device* FindDevice(int16_t id) {
    if (id < 0 || id >= DeviceLimit || !Devices[id].transport)
        return nullptr;
    return &Devices[id];
}

uint16_t Clamped(int count) { return static_cast<uint16_t>(count > CountLimit ? CountLimit : count); }

int AheadCount(const Device& device) { return device.aheadEnd - device.aheadStart; }

// The end of the wait for room: the deadline, or StallLimitMs from now.
int64_t RoomBound(const Device& device) {
    return device.hasDeadline ? device.deadlineNs : ClockNs() + StallLimitMs * NsPerMs;
}

// Hands the held-back bytes to the line, as many as it takes now.
void SendHeld(Device& device) {
    if (device.heldCount == 0 || device.down)
        return;
    const int taken = device.transport->Send(SlotOf(device), device.held, device.heldCount, RoomBound(device));
    if (taken < 0) {
        device.down = true;
        return;
    }
    device.heldCount -= taken;
    std::memmove(device.held, device.held + taken, static_cast<size_t>(device.heldCount));
}

// Fills the empty read-ahead with what has arrived.
void ReceiveAhead(Device& device) {
    const int taken = device.transport->Receive(SlotOf(device), device.ahead, AheadSize);
    device.aheadStart = 0;
    device.aheadEnd = std::max(taken, 0);
    if (taken < 0) {
        device.down = true;
        device.cause = taken == ReceivedTelnet ? DownTelnet : DownGone;
    }
}

// One wait until untilNs (a look when that has passed) for input while none
// is read ahead, and room while bytes are held; what it finds is taken at once.
void WaitOnce(Device& device, int64_t untilNs) {
    const bool forInput = AheadCount(device) == 0;
    const int ready = device.transport->Wait(SlotOf(device), forInput, device.heldCount > 0, untilNs);
    if (ready < 0) {
        device.down = true;
    } else if (ready > 0) {
        SendHeld(device);
        if (forInput && !device.down)
            ReceiveAhead(device);
    }
}

// Waits until a byte arrives, the line goes down, or the deadline.
void WaitForInput(Device& device) {
    while (!device.down && AheadCount(device) == 0 && device.deadlineNs > ClockNs())
        WaitOnce(device, device.deadlineNs);
}

// Bytes waiting to go out: the held-back bytes and those the line has not
// sent. The line is asked outside a line input, and whenever the queue may be
// full; inside one, its count since the last look is enough.
int OutQueueCount(Device& device) {
    const int slot = SlotOf(device);
    int queued = device.transport->Queued(slot, false);
    if (queued >= 0 && (!device.hasDeadline || device.heldCount + queued >= device.outQueueSize))
        queued = device.transport->Queued(slot, true);
    if (queued < 0) {
        device.down = true;
        return 0;
    }
    return device.heldCount + queued;
}

// A full transmit queue gets until the deadline, or StallLimitMs, to make
// room; a line that takes nothing by then is down.
int WaitForRoom(Device& device, int queued) {
    const int64_t bound = RoomBound(device);
    while (!device.down && queued >= device.outQueueSize) {
        const int64_t now = ClockNs();
        if (now >= bound) {
            device.down = true;
            break;
        }
        // Held bytes wait for room; the line's own queue drains by itself.
        WaitOnce(device, device.heldCount > 0 ? bound : std::min(bound, now + DrainPollNs));
        queued = OutQueueCount(device);
    }
    return queued;
}

void Forget(Device& device) {
    device = Device{};
    SlotTaken[SlotOf(device)].store(false, std::memory_order_release);
}

// Takes a free slot for an open; DeviceLimit when none is free.
int TakeSlot() {
    for (int slot = 0; slot < DeviceLimit; ++slot) {
        bool taken = false;
        if (SlotTaken[slot].compare_exchange_strong(taken, true, std::memory_order_acquire))
            return slot;
    }
    return DeviceLimit;
}

} // namespace

int16_t OpenDevice(const Transport& transport, const char* name, uint16_t inQueue, uint16_t outQueue) {
    const int slot = TakeSlot();
    if (slot == DeviceLimit)
        return OpenFailed;
    Device& device = Devices[slot];
    if (const int16_t failure = transport.Open(slot, name, inQueue, outQueue)) {
        SlotTaken[slot].store(false, std::memory_order_release);
        return failure;
    }
    device = Device{};
    device.transport = &transport;
    device.outQueueSize = outQueue;
    return static_cast<int16_t>(SlotOf(device));
}

int16_t SetCommState(const DCB* dcb) {
    Device* device = dcb ? FindDevice(dcb->Id) : nullptr;
    if (!device)
        return -1;
    device->last = LastCall::Other;
    SendHeld(*device);
    if (device->down)
        return -1;
    return device->transport->SetLine(SlotOf(*device), *dcb);
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    Device* device = FindDevice(id);
    if (!device)
        return LineDown;
    const LastCall last = device->last;
    device->last = LastCall::Check;
    if (!device->down) {
        const int16_t error = device->transport->CheckLine(SlotOf(*device));
        if (error > 0)
            return error;
        device->down = error < 0;
    }
    int queued = 0;
    if (last == LastCall::Transmit || last == LastCall::Flush) {
        // Between two transmissions nothing has gone out for the peer to
        // answer, and after a flush the queues are as it left them: the check
        // counts the held bytes and leaves the line alone, so that a command
        // costs one write.
        queued = device->heldCount;
    } else {
        SendHeld(*device);
        // The wait hands the bytes the peer just wrote to the system; what it
        // finds is read ahead at once, one call instead of a count and a read.
        if (!device->down && AheadCount(*device) == 0) {
            if (CheckMayWait(device->hasDeadline, last))
                WaitForInput(*device);
            else
                WaitOnce(*device, 0);
        }
        queued = device->down ? 0 : OutQueueCount(*device);
    }
    if (queued >= device->outQueueSize)
        queued = WaitForRoom(*device, queued);
    if (device->down)
        return LineDown;
    if (stat) {
        stat->cbInQue = Clamped(AheadCount(*device));
        stat->cbOutQue = Clamped(queued);
    }
    return 0;
}

void SetCommDeadline(int16_t id, uint32_t startTick, uint32_t limitMs) {
    Device* device = FindDevice(id);
    if (!device)
        return;
    device->last = LastCall::Deadline;
    device->hasDeadline = true;
    device->deadlineNs = EndOfLimitNs(ClockNs(), startTick, limitMs);
}

void ClearCommDeadline(int16_t id) {
    Device* device = FindDevice(id);
    if (!device)
        return;
    device->last = LastCall::Other;
    device->hasDeadline = false;
}

int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    Device* device = FindDevice(id);
    if (!device || !buffer || count < 0)
        return -1;
    device->last = LastCall::Read;
    if (count == 0)
        return 0;
    // Held bytes go out when the line is asked for input; handing out what was
    // read ahead asks it nothing, so that a line that stalls on them is down
    // at the next status check, not in the read before the line input's
    // check of its limit.
    if (AheadCount(*device) == 0 && !device->down) {
        SendHeld(*device);
        if (!device->down)
            device->down = device->transport->CheckLine(SlotOf(*device)) < 0;
        if (!device->down)
            ReceiveAhead(*device);
    }
    if (device->down)
        return -1;
    const int handed = std::min<int>(count, AheadCount(*device));
    std::memcpy(buffer, device->ahead + device->aheadStart, static_cast<size_t>(handed));
    device->aheadStart += handed;
    return static_cast<int16_t>(handed);
}

int16_t TransmitCommChar(int16_t id, char byte) {
    Device* device = FindDevice(id);
    if (!device)
        return -1;
    device->last = LastCall::Transmit;
    if (device->heldCount == HeldSize)
        SendHeld(*device);
    // A line that is down refuses at once, as a write to it would.
    if (device->down || device->heldCount == HeldSize)
        return -1;
    device->held[device->heldCount++] = static_cast<uint8_t>(byte);
    return 0;
}

int16_t FlushComm(int16_t id, int16_t queue) {
    Device* device = FindDevice(id);
    if (!device || (queue != 0 && queue != 1))
        return -1;
    device->last = LastCall::Flush;
    if (queue == 1) {
        SendHeld(*device);
        device->aheadStart = device->aheadEnd = 0;
    } else {
        device->heldCount = 0;
    }
    const int16_t flushed = device->transport->Flush(SlotOf(*device), queue);
    if (flushed == ReceivedTelnet) {
        device->down = true;
        device->cause = DownTelnet;
    }
    return flushed == 0 ? 0 : -1;
}

int16_t CloseComm(int16_t id) {
    Device* device = FindDevice(id);
    if (!device)
        return -1;
    SendHeld(*device);
    device->transport->Close(SlotOf(*device));
    Forget(*device);
    return 0;
}

DownCause GetCommDownCause(int16_t id) {
    const Device* device = FindDevice(id);
    return device && device->down ? device->cause : DownGone;
}

void ReleaseAllDevices() {
    for (Device& device : Devices)
        if (device.transport) {
            device.transport->Close(SlotOf(device));
            Forget(device);
        }
    ReleaseTransports();
    ReleaseHostLookups(false);
}

void DisownAllDevices() {
    for (Device& device : Devices)
        if (device.transport) {
            device.transport->Disown(SlotOf(device));
            Forget(device);
        }
    ReleaseTransports();
    ReleaseHostLookups(true);
}

} // namespace comm
