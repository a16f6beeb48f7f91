// The communications functions and the millisecond clock on POSIX termios.
#include "comm_posix.h"
#include "comm.h"
#include "mode_text.h"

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
constexpr int16_t NotOpen = -1;
constexpr int16_t LineError = 1;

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
constexpr int ReadAheadSize = 256;
// Bytes that TransmitCommChar holds back while the caller goes on
// transmitting: the serial unit hands over a command byte by byte, and one
// write of the whole command spares the line a wake-up per byte.
constexpr int HeldSize = 256;
// After a command goes out, the status checks look without waiting for this
// long: the reply of a prompt device comes sooner than a sleeping thread wakes.
constexpr int64_t TurnaroundSpinNs = 100'000;

struct Device {
    bool open;
    int fd;
    uint8_t quietChecks;  // status checks in a row that found nothing waiting, no byte moved since
    uint8_t failedChecks; // status checks in a row that reported an error
    bool outputMayWait;   // bytes were written since the transmit queue was last seen empty
    uint16_t aheadStart;  // read-ahead bytes not handed out yet: ahead[aheadStart, aheadEnd)
    uint16_t aheadEnd;
    char ahead[ReadAheadSize];
    bool sending;       // the last call on the device was TransmitCommChar
    uint16_t heldCount; // bytes transmitted but not yet written: held[0, heldCount)
    char held[HeldSize];
    int64_t spinUntilNs; // CLOCK_MONOTONIC; checks before it do not wait
    termios line;        // the settings read at the open, as changed since by SetCommState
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
void MakeRaw(termios& settings) {
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                               IXOFF | IXANY | INPCK);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~(HardwareFlowControl | static_cast<tcflag_t>(CSIZE | PARENB));
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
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

uint16_t Clamped(int count) { return static_cast<uint16_t>(count < 0 ? 0 : count > CountLimit ? CountLimit : count); }

int IdleWaitMs(uint8_t repeats) { return repeats < MaxIdleWaitMs ? repeats : MaxIdleWaitMs; }

uint8_t Counted(uint8_t repeats) { return repeats < MaxIdleWaitMs ? static_cast<uint8_t>(repeats + 1) : repeats; }

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Writes the held-back bytes, as many as the line takes now. False when the
// line reports an error.
bool WriteHeld(Device& device) {
    device.sending = false;
    if (device.heldCount > 0)
        device.spinUntilNs = MonotonicNs() + TurnaroundSpinNs;
    while (device.heldCount > 0) {
        const ssize_t written = write(device.fd, device.held, device.heldCount);
        if (written < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        device.heldCount = static_cast<uint16_t>(device.heldCount - written);
        std::memmove(device.held, device.held + written, device.heldCount);
        device.outputMayWait = true;
    }
    return true;
}

// Fills the empty read-ahead buffer with what the line holds. False when the
// line reports an error; a raw line with nothing waiting reads 0 bytes.
bool ReadAhead(Device& device) {
    const ssize_t taken = read(device.fd, device.ahead, sizeof device.ahead);
    if (taken <= 0)
        return taken == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    device.aheadStart = 0;
    device.aheadEnd = static_cast<uint16_t>(taken);
    return true;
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

int16_t OpenComm(const char* name, uint16_t, uint16_t) {
    const char* path = DevicePath(name);
    if (!path)
        return OpenBadName;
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
    // Other programs keep off a held line: its settings change only through SetCommState.
    Devices[slot].line = line;
    return static_cast<int16_t>(slot);
}

int16_t SetCommState(const DCB* dcb) {
    Device* device = dcb ? OpenDevice(dcb->Id) : nullptr;
    if (!device || !WriteHeld(*device))
        return -1;
    termios wanted = device->line;
    if (!MakeLineSettings(*dcb, wanted) || ApplySettings(device->fd, device->line, wanted) != 0)
        return -1;
    device->line = wanted;
    return 0;
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    Device* device = OpenDevice(id);
    if (!device)
        return NotOpen;
    // The check between two transmissions leaves the held bytes alone; any other writes them.
    const bool sending = device->sending;
    device->sending = false;
    bool failed = !sending && !WriteHeld(*device);
    const int readAhead = device->aheadEnd - device->aheadStart;
    // A dead line answers at once, so a loop that keeps asking is slowed here.
    if (device->failedChecks > 0) {
        const timespec pause{0, IdleWaitMs(device->failedChecks) * 1'000'000L};
        nanosleep(&pause, nullptr);
    }
    int waiting = readAhead;
    // While the caller is sending, nothing has gone out to answer yet: a line
    // found quiet before is not asked again until the bytes are written.
    if (!failed && readAhead == 0 && !(sending && device->quietChecks > 0)) {
        // poll also hands the bytes the peer just wrote to the line discipline;
        // what it finds is read ahead at once, one call instead of a count and a read.
        pollfd ready{device->fd, POLLIN, 0};
        const bool turnaround = device->spinUntilNs != 0 && MonotonicNs() < device->spinUntilNs;
        if (turnaround)
            device->quietChecks = 0;
        const int polled = poll(&ready, 1, IdleWaitMs(device->quietChecks));
        failed = (polled < 0 && errno != EINTR) || (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ||
                 ((ready.revents & POLLIN) != 0 && !ReadAhead(*device));
        waiting = device->aheadEnd - device->aheadStart;
    }
    // A transmit queue seen empty stays empty until the next write.
    int queued = 0;
    if (!failed && device->outputMayWait) {
        failed = ioctl(device->fd, TIOCOUTQ, &queued) != 0;
        device->outputMayWait = queued != 0;
    }
    device->failedChecks = failed ? Counted(device->failedChecks) : 0;
    device->quietChecks = !failed && waiting == 0 ? Counted(device->quietChecks) : 0;
    if (failed)
        return LineError;
    if (stat) {
        stat->cbInQue = Clamped(waiting);
        stat->cbOutQue = Clamped(queued + device->heldCount);
    }
    return 0;
}

void SetCommDeadline(int16_t, uint32_t, uint32_t) {}

void ClearCommDeadline(int16_t) {}

int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    Device* device = OpenDevice(id);
    if (!device || !buffer || count < 0)
        return -1;
    if (count == 0)
        return 0;
    WriteHeld(*device);
    if (device->aheadStart == device->aheadEnd && !ReadAhead(*device))
        return -1;
    const int handed = std::min<int>(count, device->aheadEnd - device->aheadStart);
    std::memcpy(buffer, device->ahead + device->aheadStart, static_cast<size_t>(handed));
    device->aheadStart = static_cast<uint16_t>(device->aheadStart + handed);
    device->quietChecks = 0;
    return static_cast<int16_t>(handed);
}

int16_t TransmitCommChar(int16_t id, char byte) {
    Device* device = OpenDevice(id);
    // A line whose last check failed refuses at once, as a write to it would.
    if (!device || device->failedChecks > 0 ||
        (device->heldCount == HeldSize && (!WriteHeld(*device) || device->heldCount == HeldSize)))
        return -1;
    device->held[device->heldCount++] = byte;
    device->sending = true;
    return 0;
}

int16_t FlushComm(int16_t id, int16_t queue) {
    Device* device = OpenDevice(id);
    if (!device || (queue != 0 && queue != 1))
        return -1;
    if (queue == 1) {
        WriteHeld(*device);
        device->aheadStart = device->aheadEnd = 0;
    } else {
        device->sending = false;
        device->heldCount = 0;
    }
    return tcflush(device->fd, queue == 0 ? TCOFLUSH : TCIFLUSH) == 0 ? 0 : -1;
}

int16_t CloseComm(int16_t id) {
    Device* device = OpenDevice(id);
    if (!device)
        return -1;
    WriteHeld(*device);
    Release(*device);
    return 0;
}

uint32_t GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
    return static_cast<uint32_t>(ms);
}

void ReleaseAllDevices() {
    for (Device& device : Devices)
        if (device.open)
            Release(device);
}

} // namespace comm
