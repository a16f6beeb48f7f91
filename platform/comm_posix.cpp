// SPDX-License-Identifier: MIT
// The communications functions and the millisecond clock on POSIX. A COM
// port names a terminal device, served here on termios, or a network
// device's URL, served by the network transport; OpenComm tells them apart
// and everything else is the device layer's.
#include "comm.h"
#include "deadline_wait.h"
#include "device_url.h"
#include "holder_looks.h"
#include "lock_holders.h"
#include "mode_text.h"
#include "net_device.h"
#include "net_socket.h"
#include "serial_device_posix.h"
#include "transport.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace comm {

namespace {

constexpr int64_t NsPerMs = 1'000'000;
constexpr int64_t NsPerSecond = 1'000'000'000;

// What the kernel's transmit queue may hold of ours.
enum class OutputQueue : uint8_t {
    Unknown, // since the open: another program's bytes, perhaps
    Written, // bytes we wrote since it was last emptied
    Empty,   // emptied, and nothing written since
};

struct Terminal {
    int fd;
    bool announced;        // poll said input is there: a read of 0 bytes is a hang-up
    OutputQueue output;    // for the flush, which empties a queue once
    int kernelQueued;      // bytes in the kernel's transmit queue at the last look
    int writtenSinceCount; // bytes written since that look
    termios line;          // the settings read at the open, as changed since by SetLine
    int look;              // its entry of the holder looks
    bool troubled;         // a wait for input ran out or the line went down
    int64_t drainedNs;     // ClockNs() of a look that found nothing to read, the call before the next; else 0
};

Terminal Terminals[DeviceLimit];

bool Retry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int16_t OpenTerminal(int slot, const char* path, uint16_t, uint16_t) {
    termios current{};
    const HolderLookTurn turn = BeforeOpen(path, ClockNs());
    if (turn.held) {
        errno = EBUSY;
        return OpenBusy;
    }
    const int fd = TakeDevice(path, current);
    if (fd < 0) {
        LookAgainAtNextOpen(turn.look);
        return static_cast<int16_t>(fd);
    }
    CountOwnUse(turn.look);
    // A program that has the device open without the lock would take bytes of the replies.
    if (const pid_t holder = turn.due ? OtherHolder(path) : 0) {
        HolderFound(turn.look, holder);
        ReleaseDevice(fd);
        CountOwnUse(turn.look);
        errno = EBUSY;
        return OpenBusy;
    }
    termios line = current;
    MakeRaw(line);
    if (ApplySettings(fd, current, line) != 0) {
        const int16_t failure = OpenErrorOf(errno);
        LookAgainAtNextOpen(turn.look);
        ReleaseDevice(fd);
        return failure;
    }
    // Other programs keep off a held line: its settings change only through SetLine.
    // Nobody else opened the device since this library closed it last, and that
    // close, the device's last, left its transmit queue empty.
    const OutputQueue output = turn.quiet ? OutputQueue::Empty : OutputQueue::Unknown;
    Terminals[slot] = Terminal{fd, false, output, 0, 0, line, turn.look, false, 0};
    return 0;
}

int16_t SetTerminalLine(int slot, const DCB& dcb) {
    Terminal& terminal = Terminals[slot];
    terminal.drainedNs = 0;
    termios wanted = terminal.line;
    if (!MakeLineSettings(dcb, wanted) || ApplySettings(terminal.fd, terminal.line, wanted) != 0)
        return -1;
    terminal.line = wanted;
    return 0;
}

// A terminal reports a hang-up to the wait and the read.
int16_t CheckTerminal(int) { return 0; }

int ReceiveFromTerminal(int slot, uint8_t* bytes, int count) {
    Terminal& terminal = Terminals[slot];
    const bool announced = terminal.announced;
    terminal.announced = false;
    terminal.drainedNs = 0;
    const ssize_t taken = read(terminal.fd, bytes, static_cast<size_t>(count));
    if (taken > 0)
        return static_cast<int>(taken);
    // A raw line with nothing waiting reads 0 bytes, a hung-up one too.
    const bool gone = taken < 0 ? !Retry(errno) : announced;
    terminal.troubled |= gone;
    return gone ? ReceivedGone : 0;
}

int SendToTerminal(int slot, const uint8_t* bytes, int count, int64_t) {
    Terminal& terminal = Terminals[slot];
    terminal.drainedNs = 0;
    const ssize_t written = write(terminal.fd, bytes, static_cast<size_t>(count));
    if (written < 0)
        return Retry(errno) ? 0 : -1;
    terminal.output = OutputQueue::Written;
    terminal.writtenSinceCount += static_cast<int>(written);
    return static_cast<int>(written);
}

int WaitForTerminal(int slot, bool forInput, bool forRoom, int64_t untilNs) {
    Terminal& terminal = Terminals[slot];
    terminal.drainedNs = 0;
    const auto events = static_cast<short>((forInput ? POLLIN : 0) | (forRoom ? POLLOUT : 0));
    pollfd ready{terminal.fd, events, 0};
    const int64_t lookedNs = ClockNs();
    const int64_t waitNs = WaitSliceNs(untilNs - lookedNs);
    const timespec timeout{static_cast<time_t>(waitNs / NsPerSecond), static_cast<long>(waitNs % NsPerSecond)};
    const int polled = ppoll(&ready, 1, &timeout, nullptr);
    if (polled < 0) {
        terminal.troubled |= errno != EINTR;
        return errno == EINTR ? 0 : -1;
    }
    // Input that did not come in a real wait: a silent or robbed line.
    terminal.troubled |= polled == 0 && forInput && waitNs > 0;
    if (polled == 0 && forInput && waitNs == 0)
        terminal.drainedNs = lookedNs;
    terminal.announced = (ready.revents & POLLIN) != 0;
    // A hang-up or an error brings the line down once no input is left.
    if (!terminal.announced && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        terminal.troubled = true;
        return -1;
    }
    return polled > 0 ? 1 : 0;
}

int TerminalQueued(int slot, bool look) {
    Terminal& terminal = Terminals[slot];
    // A kernel queue seen empty stays empty until the next write.
    if (!look || (terminal.kernelQueued == 0 && terminal.writtenSinceCount == 0))
        return terminal.kernelQueued + terminal.writtenSinceCount;
    int queued = 0;
    if (ioctl(terminal.fd, TIOCOUTQ, &queued) != 0)
        return -1;
    terminal.kernelQueued = queued < 0 ? 0 : queued;
    terminal.writtenSinceCount = 0;
    return terminal.kernelQueued;
}

// The serial unit empties the receive queue, then the transmit queue: one
// TCIOFLUSH empties both while nothing of ours waits to go out, and the
// transmit queue emptied once stays empty until the next write. A receive
// queue that the look just before found empty is left alone: what comes
// after that moment is what would have come after a flush.
int16_t FlushTerminal(int slot, int16_t queue) {
    Terminal& terminal = Terminals[slot];
    const bool drained = terminal.drainedNs != 0 && ClockNs() - terminal.drainedNs < DrainedForNs;
    terminal.drainedNs = 0;
    if (queue == 1 && drained && terminal.output == OutputQueue::Empty)
        return 0;
    int selector = TCOFLUSH;
    if (queue == 1)
        selector = terminal.output == OutputQueue::Written ? TCIFLUSH : TCIOFLUSH;
    else if (terminal.output == OutputQueue::Empty)
        return 0;
    if (tcflush(terminal.fd, selector) != 0)
        return -1;
    if (selector != TCIFLUSH) {
        terminal.output = OutputQueue::Empty;
        terminal.kernelQueued = terminal.writtenSinceCount = 0;
    }
    return 0;
}

void CloseTerminal(int slot) {
    if (Terminals[slot].troubled)
        ReadingWentWrong(Terminals[slot].look);
    ReleaseDevice(Terminals[slot].fd);
    CountOwnUse(Terminals[slot].look);
    Terminals[slot] = Terminal{};
}

void DisownTerminal(int slot) {
    // Never unlocked here: the lock belongs to the description that the parent still holds.
    close(Terminals[slot].fd);
    Terminals[slot] = Terminal{};
}

const Transport TerminalTransport = {OpenTerminal,   SetTerminalLine, CheckTerminal,  ReceiveFromTerminal,
                                     SendToTerminal, WaitForTerminal, TerminalQueued, FlushTerminal,
                                     CloseTerminal,  DisownTerminal};

} // namespace

int16_t BuildCommDCB(const char* text, DCB* dcb) {
    int port = 0;
    return dcb && ParseModeText(text, *dcb, port) ? 0 : -1;
}

int16_t OpenComm(const char* name, uint16_t inQueue, uint16_t outQueue) {
    const char* path = DevicePath(name);
    if (!path)
        return OpenBadName;
    return OpenDevice(LooksLikeDeviceUrl(path) ? NetTransport : TerminalTransport, path, inQueue, outQueue);
}

uint32_t GetTickCount() { return static_cast<uint32_t>(ClockNs() / NsPerMs); }

void ReleaseTransports() { ForgetHolderLooks(); }

} // namespace comm
