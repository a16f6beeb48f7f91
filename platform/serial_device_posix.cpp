// SPDX-License-Identifier: MIT
#include "serial_device_posix.h"
#include "lock_holders.h"
#include "mode_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace comm {

namespace {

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

// Whether a device whose lock another open of this process holds is opened anyway.
std::atomic<bool> SharingHoldsHere{false};

// Whether this process holds the lock of the device, as the lock table shows it.
bool HeldHere(const char* path) {
    pid_t holders[8];
    const int count = LockHolders(path, holders, 8);
    for (int i = 0; i < count; ++i)
        if (holders[i] == getpid())
            return true;
    return false;
}

const char* const DefaultPaths[ComPortCount] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};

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

// Closes fd after a failure, keeping the failure's errno for the caller.
int Refused(int fd, int16_t failure) {
    const int error = errno;
    close(fd);
    errno = error;
    return failure;
}

} // namespace

const char* PortVariable(int port) {
    const char* variable = DeviceMapVariable(port);
    return variable ? std::getenv(variable) : nullptr;
}

bool MapsPort(const char* value) { return *value != '\0'; }

const char* SystemDevice(int port) { return DefaultPaths[port - 1]; }

bool OpensDeviceNamed(const char*) { return true; }

const char* DevicePath(const char* name) {
    int port = 0;
    return ParseDeviceName(name, port) ? DeviceOfPort(port) : nullptr;
}

bool PointPortAt(int port, const char* path) {
    const char* variable = DeviceMapVariable(port);
    return variable && (path ? setenv(variable, path, 1) : unsetenv(variable)) == 0;
}

int16_t OpenErrorOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case EIO: // a node with no hardware behind it: a serial port whose UART is absent, a pty nobody unlocked
        return OpenNoSuchDevice;
    case EACCES:
    case EPERM:
        return OpenNoPermission;
    case EBUSY: // held exclusively (TIOCEXCL) by another program
        return OpenBusy;
    case ENOTTY:
    case EINVAL:
    case EISDIR:
        return OpenNotTerminal;
    default:
        return OpenFailed;
    }
}

int TakeDevice(const char* path, termios& line) {
    struct stat info {};
    if (stat(path, &info) != 0)
        return OpenErrorOf(errno);
    // Only a character device can be a terminal; nothing else is even opened.
    if (!S_ISCHR(info.st_mode)) {
        errno = ENOTTY;
        return OpenNotTerminal;
    }
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenErrorOf(errno);
    if (tcgetattr(fd, &line) != 0)
        return Refused(fd, OpenErrorOf(errno));
    // flock rather than TIOCEXCL: it holds against root too and leaves nothing behind on the device.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return Refused(fd, OpenFailed);
        if (!SharingHoldsHere.load(std::memory_order_relaxed) || !HeldHere(path)) {
            errno = EWOULDBLOCK;
            return Refused(fd, OpenBusy);
        }
    }
    return fd;
}

void ShareHoldsHere(bool share) { SharingHoldsHere.store(share, std::memory_order_relaxed); }

void ReleaseDevice(int fd) {
    // The close lets go of the lock, which no copy of the descriptor keeps: a
    // child after fork closes its copies at once. Never retried: after close
    // the descriptor is gone even when it reports EINTR.
    close(fd);
}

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

// Every reading sets the same settings again: a line that has them is not touched.
int ApplySettings(int fd, const termios& current, const termios& wanted) {
    if (std::memcmp(&current, &wanted, sizeof current) == 0)
        return 0;
    return tcsetattr(fd, TCSANOW, &wanted);
}

} // namespace comm
