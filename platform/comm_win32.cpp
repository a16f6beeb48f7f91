// The communications functions on the Win32 serial API. "COM1" to "COM4" are
// the system's own ports; an id is the index of the port's slot in a table of
// handles. Every wait is the port's own timeouts: a status check inside a line
// input's deadline reads one byte with "that byte, or the time left", and a
// byte that finds no room at once is written with "sent, or the bound of a
// stalled queue". The clock is the performance counter. A COM port that
// ACIDCOM_COMn maps to a network device's URL is served by net_device.h.
#include "comm.h"
#include "device_url.h"
#include "line_wait.h"
#include "net_device.h"
#include "net_socket.h"
#include "wait_split.h"

#include <windows.h>
// The system's header renames it to its ANSI form; ours keeps its own name.
#undef BuildCommDCB

#include <cstring>

namespace comm {

namespace {

constexpr int PortCount = 4;

// Bytes read from the port ahead of ReadComm: a whole reply line fits.
constexpr uint16_t ReadAheadSize = 64;

// Wine's wait for a byte does not end when the device behind the port hangs
// up (it polls the dead line until its time is up): a long wait is cut into
// slices, and the line looked at between them, about three times a second.
constexpr uint32_t LineCheckMs = 333;

// A stalled write's bound is set on the port again once it is this much longer
// than the time left, so that the stalled writes of a line seldom need a call for it.
constexpr uint32_t WriteBoundSlackMs = 16;

struct Device {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool down = false;               // hung up, vanished or stalled: stays so until closed
    bool deadlineSet = false;        // a line input runs and ends at endTick
    LastCall last = LastCall::Other; // the call before the next status check
    uint32_t endTick = 0;            // first tick past the line input's limit
    COMMTIMEOUTS timeouts{};         // what the port has now
    uint16_t aheadStart = 0;         // first byte in ahead not handed out yet
    uint16_t aheadCount = 0;         // bytes in ahead not handed out yet
    uint8_t ahead[ReadAheadSize];
};

Device Devices[PortCount];

Device* Lookup(int16_t id) {
    if (id < 0 || id >= PortCount || Devices[id].handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return &Devices[id];
}

// Slot of "COM1" to "COM4", or -1 for any other name.
int SlotOf(const char* name) {
    if (std::strncmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '0' + PortCount || name[4] != '\0')
        return -1;
    return name[3] - '1';
}

// Room for the longest URL: scheme, a host name of HostNameLimit in brackets, port.
constexpr DWORD UrlSize = 16 + HostNameLimit + 8;

// What ACIDCOM_COMn holds for the slot: 0 when it is unset or no URL (the
// system's own device map names the ports here), 1 with the URL in url, -1
// when it is too long to be a good one.
int MappedUrl(int slot, char (&url)[UrlSize]) {
    char variable[] = "ACIDCOM_COMn";
    variable[11] = static_cast<char>('1' + slot);
    const DWORD length = ::GetEnvironmentVariableA(variable, url, UrlSize);
    if (length >= UrlSize)
        return -1;
    return length > 0 && LooksLikeDeviceUrl(url) ? 1 : 0;
}

int16_t OpenErrorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
        return OpenNoSuchDevice;
    // Windows answers "access denied" for a port that another program holds.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return OpenBusy;
    default:
        return OpenFailed;
    }
}

// Raw bytes both ways and no handshake, as the meter's line has none; an error
// must not stall the transfers until it is cleared.
void UseRawLine(::DCB& state) {
    state.fBinary = TRUE;
    state.fParity = state.Parity != NOPARITY;
    state.fOutxCtsFlow = FALSE;
    state.fOutxDsrFlow = FALSE;
    state.fDtrControl = DTR_CONTROL_ENABLE;
    state.fDsrSensitivity = FALSE;
    state.fTXContinueOnXoff = TRUE;
    state.fOutX = FALSE;
    state.fInX = FALSE;
    state.fErrorChar = FALSE;
    state.fNull = FALSE;
    state.fRtsControl = RTS_CONTROL_ENABLE;
    state.fAbortOnError = FALSE;
}

char ParityLetter(BYTE parity) {
    switch (parity) {
    case ODDPARITY:
        return 'O';
    case EVENPARITY:
        return 'E';
    case MARKPARITY:
        return 'M';
    case SPACEPARITY:
        return 'S';
    default:
        return 'N';
    }
}

BYTE ParityCode(char letter) {
    switch (letter) {
    case 'O':
        return ODDPARITY;
    case 'E':
        return EVENPARITY;
    case 'M':
        return MARKPARITY;
    case 'S':
        return SPACEPARITY;
    default:
        return NOPARITY;
    }
}

uint16_t Clamp16(DWORD count) { return count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count); }

// The performance counter (ClockNs) in microseconds: unlike the system's tick
// count, which moves in steps of up to 16 ms, it ends a line input on its own tick.
uint64_t CounterMicroseconds() { return static_cast<uint64_t>(ClockNs() / 1000); }

// Microseconds until the device's end tick begins; 0 once it has.
uint64_t MicrosecondsLeft(const Device& device) {
    const uint64_t now = CounterMicroseconds();
    const int32_t ticks = static_cast<int32_t>(device.endTick - static_cast<uint32_t>(now / 1000));
    return ticks > 0 ? static_cast<uint64_t>(ticks) * 1000 - now % 1000 : 0;
}

// Reads take what is waiting at once and, with nothing there, wait up to
// readWaitMs for one byte (every read asks for no more than is waiting,
// except the wait itself); writes give up after writeBoundMs. The system is
// told only of a change: each call costs a round trip to the Wine server.
bool SetTimeouts(Device& device, uint32_t readWaitMs, uint32_t writeBoundMs) {
    COMMTIMEOUTS wanted{MAXDWORD, MAXDWORD, readWaitMs, 0, writeBoundMs};
    if (std::memcmp(&wanted, &device.timeouts, sizeof wanted) == 0)
        return true;
    if (!::SetCommTimeouts(device.handle, &wanted))
        return false;
    device.timeouts = wanted;
    return true;
}

// Reads into the free end of the read-ahead buffer: at most count bytes that
// are waiting, or (waitMs above 0) one byte waited for up to waitMs. False when
// the device failed.
bool ReadAhead(Device& device, DWORD count, uint32_t waitMs) {
    if (device.aheadCount == 0)
        device.aheadStart = 0;
    const uint16_t end = device.aheadStart + device.aheadCount;
    const DWORD room = ReadAheadSize - end;
    if (count > room)
        count = room;
    if (count == 0)
        return true;
    if (waitMs > 0 && !SetTimeouts(device, waitMs, device.timeouts.WriteTotalTimeoutConstant))
        return false;
    DWORD taken = 0;
    if (!::ReadFile(device.handle, device.ahead + end, count, &taken, nullptr))
        return false;
    device.aheadCount += static_cast<uint16_t>(taken <= count ? taken : count);
    return true;
}

// Writes one byte that found no room at once, waiting for room up to the
// deadline, or StallLimitMs without one. False when it did not go out.
bool WriteWithinBound(Device& device, char byte) {
    const uint64_t leftMs = (MicrosecondsLeft(device) + 999) / 1000;
    // A zero write timeout would be none at all.
    const uint32_t bound = !device.deadlineSet ? StallLimitMs : leftMs > 0 ? static_cast<uint32_t>(leftMs) : 1;
    uint32_t writeMs = device.timeouts.WriteTotalTimeoutConstant;
    if (writeMs < bound || writeMs > bound + WriteBoundSlackMs)
        writeMs = bound;
    DWORD sent = 0;
    return SetTimeouts(device, device.timeouts.ReadTotalTimeoutConstant, writeMs) &&
           ::WriteFile(device.handle, &byte, 1, &sent, nullptr) && sent == 1;
}

// Looks at the line: pending errors and the bytes in the system's queues.
// Marks the device down when the system no longer answers for it.
bool QueryLine(Device& device, DWORD& errors, ::COMSTAT& status) {
    if (!device.down && ::ClearCommError(device.handle, &errors, &status))
        return true;
    device.down = true;
    return false;
}

} // namespace

int16_t BuildCommDCB(const char* text, DCB* dcb) {
    // The system's own parser reads the mode text; it opens nothing.
    ::DCB parsed{};
    parsed.DCBlength = sizeof parsed;
    if (!::BuildCommDCBA(text, &parsed))
        return -1;
    dcb->Id = 0;
    dcb->BaudRate = parsed.BaudRate;
    dcb->ByteSize = parsed.ByteSize;
    dcb->Parity = ParityLetter(parsed.Parity);
    dcb->StopBits = parsed.StopBits; // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS are 0, 1, 2 as ours
    return 0;
}

int16_t OpenComm(const char* name, uint16_t inQueue, uint16_t outQueue) {
    const int slot = SlotOf(name);
    if (slot < 0)
        return OpenBadName;
    char url[UrlSize];
    const int mapped = MappedUrl(slot, url);
    if (mapped < 0)
        return OpenBadName;
    if (mapped > 0)
        return NetOpenComm(url, outQueue);
    if (Devices[slot].handle != INVALID_HANDLE_VALUE)
        return OpenBusy;

    char path[] = "\\\\.\\COMn";
    path[7] = name[3];
    const HANDLE handle = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return OpenErrorOf(::GetLastError());

    ::DCB state{};
    state.DCBlength = sizeof state;
    // Only a serial line has line settings.
    if (!::GetCommState(handle, &state)) {
        ::CloseHandle(handle);
        return OpenNotTerminal;
    }
    // Queue sizes are a recommendation to the system; a refusal is harmless.
    ::SetupComm(handle, inQueue, outQueue);
    // Raw at once, keeping the current line settings: the device behind the name
    // (a pseudo-terminal under Wine, say) may start out echoing and translating.
    UseRawLine(state);
    ::SetCommState(handle, &state);
    Device& device = Devices[slot];
    device = Device{};
    device.handle = handle;
    if (!SetTimeouts(device, LineCheckMs, StallLimitMs)) {
        ::CloseHandle(handle);
        device = Device{};
        return OpenFailed;
    }
    return static_cast<int16_t>(slot);
}

int16_t SetCommState(const DCB* dcb) {
    if (IsNetDevice(dcb->Id))
        return NetSetCommState(dcb);
    Device* device = Lookup(dcb->Id);
    if (device == nullptr)
        return -1;
    // Start from the device's current state: only the line settings change.
    ::DCB state{};
    state.DCBlength = sizeof state;
    if (!::GetCommState(device->handle, &state))
        return -1;
    state.BaudRate = dcb->BaudRate;
    state.ByteSize = dcb->ByteSize;
    state.Parity = ParityCode(dcb->Parity);
    state.StopBits = dcb->StopBits;
    UseRawLine(state);
    return ::SetCommState(device->handle, &state) ? 0 : -1;
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    if (IsNetDevice(id))
        return NetGetCommError(id, stat);
    Device* device = Lookup(id);
    if (device == nullptr)
        return LineDown;
    DWORD errors = 0;
    ::COMSTAT status{};
    if (!QueryLine(*device, errors, status))
        return LineDown;
    // CE_MODE (0x8000) or beyond: the system no longer takes the handle for a port.
    if (errors > 0x7FFF) {
        device->down = true;
        return LineDown;
    }
    // The other CE_ flags (framing, parity, overrun ...) are handed on.
    if (errors != 0)
        return static_cast<int16_t>(errors);
    // Bytes found waiting are read ahead at once; with none, and a deadline set,
    // the check waits for one, in slices that look at the line in between.
    DWORD waiting = status.cbInQue;
    const LastCall last = device->last;
    device->last = LastCall::Check;
    if (device->aheadCount == 0) {
        const uint32_t waitMs =
            CheckMayWait(device->deadlineSet, last) ? NextWaitMs(MicrosecondsLeft(*device), LineCheckMs) : 0;
        bool read = true;
        if (waiting > 0)
            read = ReadAhead(*device, waiting, 0);
        else if (waitMs > 0)
            read = ReadAhead(*device, 1, waitMs);
        if (!read) {
            device->down = true;
            return LineDown;
        }
        waiting = waiting > device->aheadCount ? waiting - device->aheadCount : 0;
    }
    stat->cbInQue = Clamp16(device->aheadCount + waiting);
    stat->cbOutQue = Clamp16(status.cbOutQue);
    return 0;
}

void SetCommDeadline(int16_t id, uint32_t startTick, uint32_t limitMs) {
    if (IsNetDevice(id))
        return NetSetCommDeadline(id, startTick, limitMs);
    Device* device = Lookup(id);
    if (device == nullptr)
        return;
    device->deadlineSet = true;
    device->endTick = startTick + limitMs + 1;
    device->last = LastCall::Deadline;
}

void ClearCommDeadline(int16_t id) {
    if (IsNetDevice(id))
        return NetClearCommDeadline(id);
    Device* device = Lookup(id);
    if (device != nullptr) {
        device->deadlineSet = false;
        device->last = LastCall::Other;
    }
}

int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    if (IsNetDevice(id))
        return NetReadComm(id, buffer, count);
    Device* device = Lookup(id);
    if (device == nullptr || device->down || count <= 0)
        return -1;
    device->last = LastCall::Read;
    if (device->aheadCount == 0) {
        DWORD errors = 0;
        ::COMSTAT status{};
        if (!QueryLine(*device, errors, status))
            return -1;
        if (status.cbInQue > 0 && !ReadAhead(*device, status.cbInQue, 0)) {
            device->down = true;
            return -1;
        }
    }
    const uint16_t taken = device->aheadCount < count ? device->aheadCount : static_cast<uint16_t>(count);
    std::memcpy(buffer, device->ahead + device->aheadStart, taken);
    device->aheadStart += taken;
    device->aheadCount -= taken;
    return static_cast<int16_t>(taken);
}

int16_t TransmitCommChar(int16_t id, char byte) {
    if (IsNetDevice(id))
        return NetTransmitCommChar(id, byte);
    Device* device = Lookup(id);
    if (device == nullptr || device->down)
        return -1;
    device->last = LastCall::Transmit;
    // Handed over at once when there is room; a byte that finds none within its
    // bound leaves a stalled line: down.
    if (::TransmitCommChar(device->handle, byte) || WriteWithinBound(*device, byte))
        return 0;
    device->down = true;
    return -1;
}

int16_t FlushComm(int16_t id, int16_t queue) {
    if (IsNetDevice(id))
        return NetFlushComm(id, queue);
    Device* device = Lookup(id);
    if (device == nullptr || (queue != 0 && queue != 1))
        return -1;
    device->last = LastCall::Other;
    if (queue == 1)
        device->aheadCount = 0;
    return ::PurgeComm(device->handle, queue == 0 ? PURGE_TXCLEAR : PURGE_RXCLEAR) ? 0 : -1;
}

int16_t CloseComm(int16_t id) {
    if (IsNetDevice(id))
        return NetCloseComm(id);
    Device* device = Lookup(id);
    if (device == nullptr || !::CloseHandle(device->handle))
        return -1;
    *device = Device{};
    return 0;
}

DownCause GetCommDownCause(int16_t id) { return IsNetDevice(id) ? NetGetCommDownCause(id) : DownGone; }

uint32_t GetTickCount() { return static_cast<uint32_t>(CounterMicroseconds() / 1000); }

void ReleaseAllDevices() {
    NetReleaseAllDevices();
    for (Device& device : Devices) {
        if (device.handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(device.handle);
        device = Device{};
    }
}

} // namespace comm
