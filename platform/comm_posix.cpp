// The communications functions and the millisecond clock on POSIX termios.
// A COM port mapped to a network device's URL is served by net_device.h:
// OpenComm hands such a name over, and every call on an id of its own.
#include "comm.h"
#include "device_url.h"
#include "line_wait.h"
#include "mode_text.h"
#include "net_device.h"
#include "net_socket.h"
#include "serial_device_posix.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace comm {

namespace {

// Devices open at the same time; ids are indexes into the table.
constexpr int DeviceLimit = 16;
constexpr int CountLimit = 65535;

// Bytes taken from the line in one read and handed out by later ReadComm
// calls: the serial unit reads one byte per call, the kernel gladly gives many.
constexpr size_t ReadAheadSize = 256;
// Bytes that TransmitCommChar holds back while the caller goes on
// transmitting: the serial unit hands over a command byte by byte, and one
// write of the whole command spares the line a wake-up per byte.
constexpr size_t HeldSize = 256;
// A transmit queue held up by the kernel's own queue (a real line draining at
// its baud rate) is looked at again after this long.
constexpr int64_t DrainPollNs = 1'000'000;
constexpr int64_t NsPerMs = 1'000'000;

struct Device {
    bool open;
    bool down; // hung up, vanished or stalled: every check says so until the close
    int fd;
    uint16_t outQueueSize; // the transmit queue size given at the open
    LastCall last;         // the call before the next status check
    bool hasDeadline;
    int64_t deadlineNs; // ClockNs() at which the line input's limit has passed
    size_t aheadStart;  // read-ahead bytes not handed out yet: ahead[aheadStart, aheadEnd)
    size_t aheadEnd;
    char ahead[ReadAheadSize];
    size_t kernelQueued;  // bytes in the kernel's transmit queue at the last look
    bool wroteSinceCount; // bytes were written since that look
    size_t heldCount;     // bytes transmitted but not yet written: held[0, heldCount)
    char held[HeldSize];
    termios line; // the settings read at the open, as changed since by SetCommState
};

Device Devices[DeviceLimit];

Device* OpenDevice(int16_t id) {
    if (id < 0 || id >= DeviceLimit || !Devices[id].open)
        return nullptr;
    return &Devices[id];
}

int FreeSlot() {
    for (int slot = 0; slot < DeviceLimit; ++slot)
        if (!Devices[slot].open)
            return slot;
    return -1;
}

uint16_t Clamped(size_t count) { return static_cast<uint16_t>(count > CountLimit ? CountLimit : count); }

bool Retry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// Writes the held-back bytes, as many as the line takes now. A line that
// reports an error is down.
void WriteHeld(Device& device) {
    while (device.heldCount > 0 && !device.down) {
        const ssize_t written = write(device.fd, device.held, device.heldCount);
        if (written <= 0) {
            device.down = written < 0 && !Retry(errno);
            return;
        }
        const size_t taken = std::min(static_cast<size_t>(written), device.heldCount);
        device.wroteSinceCount = true;
        device.heldCount -= taken;
        std::memmove(device.held, device.held + taken, device.heldCount);
    }
}

// Fills the empty read-ahead buffer with what the line holds. With
// `announced` (poll said input is there) a read of 0 bytes is a hung-up line;
// otherwise a raw line with nothing waiting reads 0 bytes.
void ReadAhead(Device& device, bool announced) {
    const ssize_t taken = read(device.fd, device.ahead, sizeof device.ahead);
    if (taken > 0) {
        device.aheadStart = 0;
        device.aheadEnd = static_cast<size_t>(taken);
    } else {
        device.down = taken < 0 ? !Retry(errno) : announced;
    }
}

size_t ReadAheadCount(const Device& device) { return device.aheadEnd - device.aheadStart; }

// One wait in poll() for the events, no longer than waitNs (0: a look). What
// it finds is taken at once: input is read ahead, room writes the held bytes,
// a hang-up or an error brings the line down once no input is left.
void PollLine(Device& device, short events, int64_t waitNs) {
    pollfd ready{device.fd, events, 0};
    const timespec timeout{static_cast<time_t>(waitNs / 1'000'000'000), static_cast<long>(waitNs % 1'000'000'000)};
    const int polled = ppoll(&ready, 1, &timeout, nullptr);
    if (polled < 0) {
        device.down = errno != EINTR;
        return;
    }
    if ((ready.revents & POLLIN) != 0)
        ReadAhead(device, true);
    else if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        device.down = true;
    if ((ready.revents & POLLOUT) != 0)
        WriteHeld(device);
}

// Input, and room for the held bytes.
short EventsOf(const Device& device) { return static_cast<short>(POLLIN | (device.heldCount > 0 ? POLLOUT : 0)); }

// Waits until a byte arrives, the line goes down, or the deadline.
void WaitForInput(Device& device) {
    while (!device.down && ReadAheadCount(device) == 0) {
        const int64_t remaining = device.deadlineNs - ClockNs();
        if (remaining <= 0)
            return;
        PollLine(device, EventsOf(device), WaitSliceNs(remaining));
    }
}

// Bytes waiting to go out: the kernel's queue and the held-back bytes.
size_t OutQueueCount(Device& device) {
    // A kernel queue seen empty stays empty until the next write.
    if (device.kernelQueued == 0 && !device.wroteSinceCount)
        return device.heldCount;
    device.wroteSinceCount = false;
    int queued = 0;
    if (ioctl(device.fd, TIOCOUTQ, &queued) != 0) {
        device.down = true;
        return 0;
    }
    device.kernelQueued = static_cast<size_t>(queued < 0 ? 0 : queued);
    return device.kernelQueued + device.heldCount;
}

// A full transmit queue gets until the deadline, or StallLimitMs, to make
// room; a line that takes nothing by then is down.
size_t WaitForRoom(Device& device, size_t queued) {
    const int64_t bound = device.hasDeadline ? device.deadlineNs : ClockNs() + StallLimitMs * NsPerMs;
    while (!device.down && queued >= device.outQueueSize) {
        const int64_t remaining = bound - ClockNs();
        if (remaining <= 0) {
            device.down = true;
            break;
        }
        // Held bytes wait for room in the kernel; the kernel's own queue drains by itself.
        const bool held = device.heldCount > 0;
        PollLine(device, held ? POLLOUT : 0, WaitSliceNs(held ? remaining : std::min(remaining, DrainPollNs)));
        queued = OutQueueCount(device);
    }
    return queued;
}

void Release(Device& device) {
    ReleaseDevice(device.fd);
    device = Device{};
}

} // namespace

int16_t BuildCommDCB(const char* text, DCB* dcb) {
    int port = 0;
    return dcb && ParseModeText(text, *dcb, port) ? 0 : -1;
}

int16_t OpenComm(const char* name, uint16_t, uint16_t outQueue) {
    const char* path = DevicePath(name);
    if (!path)
        return OpenBadName;
    if (LooksLikeDeviceUrl(path))
        return NetOpenComm(path, outQueue);
    const int slot = FreeSlot();
    if (slot < 0)
        return OpenFailed;
    termios current{};
    const int fd = TakeDevice(path, current);
    if (fd < 0)
        return static_cast<int16_t>(fd);
    termios line = current;
    MakeRaw(line);
    if (ApplySettings(fd, current, line) != 0) {
        const int16_t failure = OpenErrorOf(errno);
        ReleaseDevice(fd);
        return failure;
    }
    Devices[slot] = Device{};
    Devices[slot].open = true;
    Devices[slot].fd = fd;
    Devices[slot].outQueueSize = outQueue;
    // Other programs keep off a held line: its settings change only through SetCommState.
    Devices[slot].line = line;
    return static_cast<int16_t>(slot);
}

int16_t SetCommState(const DCB* dcb) {
    if (dcb && IsNetDevice(dcb->Id))
        return NetSetCommState(dcb);
    Device* device = dcb ? OpenDevice(dcb->Id) : nullptr;
    if (!device)
        return -1;
    device->last = LastCall::Other;
    WriteHeld(*device);
    termios wanted = device->line;
    if (device->down || !MakeLineSettings(*dcb, wanted) || ApplySettings(device->fd, device->line, wanted) != 0)
        return -1;
    device->line = wanted;
    return 0;
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    if (IsNetDevice(id))
        return NetGetCommError(id, stat);
    Device* device = OpenDevice(id);
    if (!device)
        return LineDown;
    const LastCall last = device->last;
    device->last = LastCall::Check;
    size_t queued = 0;
    if (last == LastCall::Transmit) {
        // Between two transmissions nothing has gone out for the peer to answer:
        // the check counts the held bytes and leaves the line alone, so that a
        // command costs one write.
        queued = device->kernelQueued + device->heldCount;
    } else {
        WriteHeld(*device);
        // poll also hands the bytes the peer just wrote to the line discipline;
        // what it finds is read ahead at once, one call instead of a count and a read.
        if (!device->down && ReadAheadCount(*device) == 0) {
            if (CheckMayWait(device->hasDeadline, last))
                WaitForInput(*device);
            else
                PollLine(*device, EventsOf(*device), 0);
        }
        queued = device->down ? 0 : OutQueueCount(*device);
    }
    if (queued >= device->outQueueSize)
        queued = WaitForRoom(*device, queued);
    if (device->down)
        return LineDown;
    if (stat) {
        stat->cbInQue = Clamped(ReadAheadCount(*device));
        stat->cbOutQue = Clamped(queued);
    }
    return 0;
}

void SetCommDeadline(int16_t id, uint32_t startTick, uint32_t limitMs) {
    if (IsNetDevice(id))
        return NetSetCommDeadline(id, startTick, limitMs);
    Device* device = OpenDevice(id);
    if (!device)
        return;
    device->last = LastCall::Deadline;
    device->hasDeadline = true;
    device->deadlineNs = EndOfLimitNs(ClockNs(), startTick, limitMs);
}

void ClearCommDeadline(int16_t id) {
    if (IsNetDevice(id))
        return NetClearCommDeadline(id);
    Device* device = OpenDevice(id);
    if (!device)
        return;
    device->last = LastCall::Other;
    device->hasDeadline = false;
}

int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    if (IsNetDevice(id))
        return NetReadComm(id, buffer, count);
    Device* device = OpenDevice(id);
    if (!device || !buffer || count < 0)
        return -1;
    device->last = LastCall::Read;
    if (count == 0)
        return 0;
    WriteHeld(*device);
    if (ReadAheadCount(*device) == 0 && !device->down)
        ReadAhead(*device, false);
    if (device->down)
        return -1;
    const size_t handed = std::min(static_cast<size_t>(count), ReadAheadCount(*device));
    std::memcpy(buffer, device->ahead + device->aheadStart, handed);
    device->aheadStart += handed;
    return static_cast<int16_t>(handed);
}

int16_t TransmitCommChar(int16_t id, char byte) {
    if (IsNetDevice(id))
        return NetTransmitCommChar(id, byte);
    Device* device = OpenDevice(id);
    if (!device)
        return -1;
    device->last = LastCall::Transmit;
    if (device->heldCount == HeldSize)
        WriteHeld(*device);
    // A line that is down refuses at once, as a write to it would.
    if (device->down || device->heldCount == HeldSize)
        return -1;
    device->held[device->heldCount++] = byte;
    return 0;
}

int16_t FlushComm(int16_t id, int16_t queue) {
    if (IsNetDevice(id))
        return NetFlushComm(id, queue);
    Device* device = OpenDevice(id);
    if (!device || (queue != 0 && queue != 1))
        return -1;
    device->last = LastCall::Other;
    if (queue == 1) {
        WriteHeld(*device);
        device->aheadStart = device->aheadEnd = 0;
    } else {
        device->heldCount = 0;
    }
    return tcflush(device->fd, queue == 0 ? TCOFLUSH : TCIFLUSH) == 0 ? 0 : -1;
}

int16_t CloseComm(int16_t id) {
    if (IsNetDevice(id))
        return NetCloseComm(id);
    Device* device = OpenDevice(id);
    if (!device)
        return -1;
    WriteHeld(*device);
    Release(*device);
    return 0;
}

DownCause GetCommDownCause(int16_t id) { return IsNetDevice(id) ? NetGetCommDownCause(id) : DownGone; }

uint32_t GetTickCount() { return static_cast<uint32_t>(ClockNs() / NsPerMs); }

void ReleaseAllDevices() {
    NetReleaseAllDevices();
    for (Device& device : Devices)
        if (device.open)
            Release(device);
}

void DisownAllDevices() {
    NetDisownAllDevices();
    for (Device& device : Devices)
        if (device.open) {
            // Never unlocked here: the lock belongs to the description that the parent still holds.
            close(device.fd);
            device = Device{};
        }
}

} // namespace comm
