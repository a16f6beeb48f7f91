// The communications functions and the millisecond clock on POSIX termios.
// A COM port mapped to a network device's URL is served by net_device.h:
// OpenComm hands such a name over, and every call on an id of its own.
#include "comm_posix.h"
#include "comm.h"
#include "device_url.h"
#include "line_wait.h"
#include "mode_text.h"
#include "net_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace comm {

namespace {

// Devices open at the same time; ids are indexes into the table.
constexpr int DeviceLimit = 16;
constexpr int CountLimit = 65535;

#ifdef CMSPAR
constexpr tcflag_t StickParity = CMSPAR;
#else
constexpr tcflag_t StickParity = 0; // mark and space parity are refused
#endif
#ifdef CRTSCTS
constexpr tcflag_t HardwareFlowControl = CRTSCTS;
#else
constexpr tcflag_t HardwareFlowControl = 0;
#endif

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
    int64_t deadlineNs; // CLOCK_MONOTONIC at which the line input's limit has passed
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

struct LineRate {
    uint32_t baud;
    speed_t speed;
};

constexpr LineRate LineRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
#ifdef B230400
    {57600, B57600},     {115200, B115200},   {230400, B230400},
#endif
#ifdef B4000000
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
#endif
};

const char* const PathVariables[ComPortCount] = {"ACIDCOM_COM1", "ACIDCOM_COM2", "ACIDCOM_COM3", "ACIDCOM_COM4"};
const char* const DefaultPaths[ComPortCount] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};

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

int16_t OpenFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case EIO: // a serial port whose UART is absent
        return OpenNoSuchDevice;
    case EACCES:
    case EPERM:
        return OpenNoPermission;
    case EBUSY: // held exclusively by another program
        return OpenBusy;
    case ENOTTY:
    case EINVAL:
        return OpenNotTerminal;
    default:
        return OpenFailed;
    }
}

// No echo, no translation of CR and LF, no flow control, no signals from
// bytes, and reads that return at once: the line as a Windows port has it.
// Data bits, parity and stop bits stay as they are: only SetCommState sets them.
void MakeRaw(termios& settings) {
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                               IXOFF | IXANY | INPCK);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~HardwareFlowControl;
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
}

// A line that already has the settings is left alone: every reading sets
// the same ones again.
int ApplySettings(int fd, const termios& current, const termios& wanted) {
    if (std::memcmp(&current, &wanted, sizeof current) == 0)
        return 0;
    return tcsetattr(fd, TCSANOW, &wanted);
}

// Checks that the open file is a terminal that nobody else holds, then
// takes it and sets it raw. Returns 0 or an OpenError; raw holds the settings.
int16_t TakeLine(int fd, termios& raw) {
    termios current{};
    if (tcgetattr(fd, &current) != 0)
        return OpenFailure(errno);
    // flock rather than TIOCEXCL: it holds against root too and leaves nothing behind on the device.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? OpenBusy : OpenFailed;
    raw = current;
    MakeRaw(raw);
    if (ApplySettings(fd, current, raw) != 0)
        return OpenFailure(errno);
    return 0;
}

bool FindSpeed(uint32_t baud, speed_t& speed) {
    for (const LineRate& rate : LineRates)
        if (rate.baud == baud) {
            speed = rate.speed;
            return true;
        }
    return false;
}

bool FindCharacterSize(uint8_t bits, tcflag_t& size) {
    switch (bits) {
    case 5:
        size = CS5;
        return true;
    case 6:
        size = CS6;
        return true;
    case 7:
        size = CS7;
        return true;
    case 8:
        size = CS8;
        return true;
    default:
        return false;
    }
}

bool FindParity(char parity, tcflag_t& flags) {
    switch (parity) {
    case 'N':
        flags = 0;
        return true;
    case 'E':
        flags = PARENB;
        return true;
    case 'O':
        flags = PARENB | PARODD;
        return true;
    case 'M':
        flags = PARENB | PARODD | StickParity;
        return StickParity != 0;
    case 'S':
        flags = PARENB | StickParity;
        return StickParity != 0;
    default:
        return false;
    }
}

uint16_t Clamped(size_t count) { return static_cast<uint16_t>(count > CountLimit ? CountLimit : count); }

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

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
        const int64_t remaining = device.deadlineNs - MonotonicNs();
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
    const int64_t bound = device.hasDeadline ? device.deadlineNs : MonotonicNs() + StallLimitMs * NsPerMs;
    while (!device.down && queued >= device.outQueueSize) {
        const int64_t remaining = bound - MonotonicNs();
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
    flock(device.fd, LOCK_UN);
    // Never retried: after close the descriptor is gone even when it reports EINTR.
    close(device.fd);
    device = Device{};
}

} // namespace

const char* DevicePath(const char* name) {
    int port = 0;
    if (!ParseDeviceName(name, port))
        return nullptr;
    const char* chosen = std::getenv(PathVariables[port - 1]);
    return chosen && *chosen ? chosen : DefaultPaths[port - 1];
}

bool MakeLineSettings(const DCB& dcb, termios& settings) {
    speed_t speed = B0;
    tcflag_t size = 0;
    tcflag_t parity = 0;
    if (!FindSpeed(dcb.BaudRate, speed) || !FindCharacterSize(dcb.ByteSize, size) || !FindParity(dcb.Parity, parity) ||
        dcb.StopBits > 2)
        return false;
    termios changed = settings;
    MakeRaw(changed);
    changed.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | StickParity);
    // One and a half stop bits exist only on the wire of 5-bit characters; termios calls both CSTOPB.
    changed.c_cflag |= size | parity | (dcb.StopBits == 0 ? 0 : CSTOPB);
    if (cfsetispeed(&changed, speed) != 0 || cfsetospeed(&changed, speed) != 0)
        return false;
    settings = changed;
    return true;
}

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
    struct stat info {};
    if (stat(path, &info) != 0)
        return OpenFailure(errno);
    // Only a character device can be a terminal; nothing else is even opened.
    if (!S_ISCHR(info.st_mode))
        return OpenNotTerminal;
    const int slot = FreeSlot();
    if (slot < 0)
        return OpenFailed;
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenFailure(errno);
    termios line{};
    const int16_t taken = TakeLine(fd, line);
    if (taken != 0) {
        close(fd);
        return taken;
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
    device->deadlineNs = EndOfLimitNs(MonotonicNs(), startTick, limitMs);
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

uint32_t GetTickCount() { return static_cast<uint32_t>(MonotonicNs() / NsPerMs); }

void ReleaseAllDevices() {
    NetReleaseAllDevices();
    for (Device& device : Devices)
        if (device.open)
            Release(device);
}

} // namespace comm
