// SPDX-License-Identifier: MIT
// The communications functions on Windows. "COM1" to "COM4" are the system's
// own ports, served here on the Win32 serial API, unless ACIDCOM_COMn maps one
// to another of the system's ports ("COM5", "\\.\COM12") or to a network
// device's URL, served by the network transport; OpenComm tells them apart and
// everything else is the device layer's. Every wait of a port
// is its own timeouts: a wait for input reads one byte with "that byte, or
// the time left", and a write is "sent, or the bound of a stalled queue". The
// clock is the performance counter.
#include "com_port_name.h"
#include "comm.h"
#include "deadline_wait.h"
#include "device_url.h"
#include "mapping_value.h"
#include "net_device.h"
#include "net_socket.h"
#include "serial_device_win32.h"
#include "transport.h"

// The system's header renames it to its ANSI form; ours keeps its own name.
#undef BuildCommDCB

#include <cstring>

namespace comm {

namespace {

constexpr int PortCount = 4;
constexpr int64_t NsPerUs = 1'000;

// Wine's wait for a byte does not end when the device behind the port hangs
// up (it polls the dead line until its time is up): a long wait is cut into
// slices, and the line looked at between them, about three times a second.
constexpr uint32_t LineCheckMs = 333;

// A stalled write's bound is set on the port again once it is this much longer
// than the time left, so that the stalled writes of a line seldom need a call for it.
constexpr uint32_t WriteBoundSlackMs = 16;

struct Port {
    HANDLE handle = INVALID_HANDLE_VALUE;
    int number = 0;          // the system's port number, COM1 to COM256
    COMMTIMEOUTS timeouts{}; // what the port has now
    ::COMSTAT look{};        // the queues at the last look
    bool hasWaited = false;  // a wait for input took this byte
    uint8_t waited = 0;
};

Port Ports[DeviceLimit];

// Slot of "COM1" to "COM4", or -1 for any other name.
int SlotOf(const char* name) {
    if (std::strncmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '0' + PortCount || name[4] != '\0')
        return -1;
    return name[3] - '1';
}

// Room for the longest URL: scheme, a host name of HostNameLimit in brackets, port.
constexpr DWORD UrlSize = 16 + HostNameLimit + 8;

// Where the slot's port leads, its device left in value: the one chosen for
// this process, else what ACIDCOM_COMn holds. A value too long to be a URL
// or a port's name is none.
WindowsMapping MappedDevice(int slot, char (&value)[UrlSize]) {
    const int port = slot + 1;
    size_t length = 0;
    if (PortChosenInProcess(port)) {
        const char* chosen = DeviceOfPort(port);
        length = std::strlen(chosen);
        if (length < UrlSize)
            std::memcpy(value, chosen, length + 1);
    } else {
        length = ::GetEnvironmentVariableA(DeviceMapVariable(port), value, UrlSize);
    }
    if (length >= UrlSize)
        return WindowsMapping::BadPort;
    return length == 0 ? WindowsMapping::None : WindowsMappingOf(value);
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

// Microseconds until untilNs on the performance counter (ClockNs), which,
// unlike the system's tick count with its steps of up to 16 ms, ends a line
// input on its own tick; 0 once it has passed.
uint64_t MicrosecondsUntil(int64_t untilNs) {
    const int64_t left = untilNs - ClockNs();
    return left > 0 ? static_cast<uint64_t>(left / NsPerUs) : 0;
}

// Reads take what is waiting at once and, with nothing there, wait up to
// readWaitMs for one byte (every read asks for no more than is waiting,
// except the wait itself); writes give up after writeBoundMs. The system is
// told only of a change: each call costs a round trip to the Wine server.
bool SetTimeouts(Port& port, uint32_t readWaitMs, uint32_t writeBoundMs) {
    COMMTIMEOUTS wanted{MAXDWORD, MAXDWORD, readWaitMs, 0, writeBoundMs};
    if (std::memcmp(&wanted, &port.timeouts, sizeof wanted) == 0)
        return true;
    if (!::SetCommTimeouts(port.handle, &wanted))
        return false;
    port.timeouts = wanted;
    return true;
}

// Looks at the line: pending errors and the bytes in the system's queues.
// Returns 0, the errors that the look cleared, or LineDown when the system no
// longer answers for the port.
int16_t Look(Port& port) {
    DWORD errors = 0;
    if (!::ClearCommError(port.handle, &errors, &port.look))
        return LineDown;
    // CE_MODE (0x8000) or beyond: the system no longer takes the handle for a port.
    if (errors > 0x7FFF)
        return LineDown;
    return static_cast<int16_t>(errors);
}

// name is a port's name in one of the forms ComPortNumber takes.
int16_t OpenPort(int slot, const char* name, uint16_t inQueue, uint16_t outQueue) {
    const int number = ComPortNumber(name);
    for (const Port& port : Ports)
        if (port.handle != INVALID_HANDLE_VALUE && port.number == number)
            return OpenBusy;
    const HANDLE handle = OpenSystemPort(number);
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
    Port& port = Ports[slot];
    port = Port{};
    port.handle = handle;
    port.number = number;
    if (!SetTimeouts(port, LineCheckMs, StallLimitMs)) {
        ::CloseHandle(handle);
        port = Port{};
        return OpenFailed;
    }
    return 0;
}

int16_t SetPortLine(int slot, const DCB& dcb) {
    const Port& port = Ports[slot];
    // Start from the port's current state: only the line settings change.
    ::DCB state{};
    state.DCBlength = sizeof state;
    if (!::GetCommState(port.handle, &state))
        return -1;
    state.BaudRate = dcb.BaudRate;
    state.ByteSize = dcb.ByteSize;
    state.Parity = ParityCode(dcb.Parity);
    state.StopBits = dcb.StopBits;
    UseRawLine(state);
    return ::SetCommState(port.handle, &state) ? 0 : -1;
}

// The CE_ flags (framing, parity, overrun ...) are handed on.
int16_t CheckPort(int slot) { return Look(Ports[slot]); }

// What the last look found waiting, and the byte a wait took before it.
int ReceiveFromPort(int slot, uint8_t* bytes, int count) {
    Port& port = Ports[slot];
    if (port.hasWaited) {
        port.hasWaited = false;
        bytes[0] = port.waited;
        return 1;
    }
    const DWORD wanted = port.look.cbInQue < static_cast<DWORD>(count) ? port.look.cbInQue : count;
    DWORD taken = 0;
    if (wanted > 0 && !::ReadFile(port.handle, bytes, wanted, &taken, nullptr))
        return ReceivedGone;
    taken = taken <= wanted ? taken : wanted;
    port.look.cbInQue -= taken;
    return static_cast<int>(taken);
}

// Writes one byte that found no room at once, waiting for room up to the
// bound. False when it did not go out.
bool WriteWithinBound(Port& port, uint8_t byte, int64_t boundNs) {
    const uint64_t leftMs = (MicrosecondsUntil(boundNs) + 999) / 1000;
    // A zero write timeout would be none at all.
    const uint32_t bound = leftMs > 0 ? static_cast<uint32_t>(leftMs) : 1;
    uint32_t writeMs = port.timeouts.WriteTotalTimeoutConstant;
    if (writeMs < bound || writeMs > bound + WriteBoundSlackMs)
        writeMs = bound;
    DWORD sent = 0;
    return SetTimeouts(port, port.timeouts.ReadTotalTimeoutConstant, writeMs) &&
           ::WriteFile(port.handle, &byte, 1, &sent, nullptr) && sent == 1;
}

// Each byte is handed over at once when there is room (a round trip to the
// Wine server that is cheaper than a write); one that finds none within the
// bound leaves a stalled line.
int SendToPort(int slot, const uint8_t* bytes, int count, int64_t boundNs) {
    Port& port = Ports[slot];
    for (int i = 0; i < count; ++i)
        if (!::TransmitCommChar(port.handle, static_cast<char>(bytes[i])) && !WriteWithinBound(port, bytes[i], boundNs))
            return -1;
    return count;
}

// A wait for input reads one byte, in slices that look at the line in
// between; the check has just looked, so a wait whose time is up looks no more.
int WaitForPort(int slot, bool forInput, bool, int64_t untilNs) {
    Port& port = Ports[slot];
    if (port.hasWaited || (forInput && port.look.cbInQue > 0))
        return 1;
    const uint64_t leftUs = MicrosecondsUntil(untilNs);
    if (leftUs == 0)
        return 0;
    const uint32_t waitMs = NextWaitMs(leftUs, LineCheckMs);
    if (!forInput) {
        // Room: the system's own queue drains by itself.
        ::Sleep(waitMs > 0 ? waitMs : 1);
    } else if (waitMs > 0) {
        DWORD taken = 0;
        if (!SetTimeouts(port, waitMs, port.timeouts.WriteTotalTimeoutConstant) ||
            !::ReadFile(port.handle, &port.waited, 1, &taken, nullptr))
            return -1;
        port.hasWaited = taken == 1;
        if (port.hasWaited)
            return 1;
    }
    if (Look(port) == LineDown)
        return -1;
    return forInput && port.look.cbInQue > 0 ? 1 : 0;
}

// The last look is the system's count.
int PortQueued(int slot, bool) { return static_cast<int>(Ports[slot].look.cbOutQue); }

int16_t FlushPort(int slot, int16_t queue) {
    Port& port = Ports[slot];
    if (queue == 1) {
        port.hasWaited = false;
        port.look.cbInQue = 0;
    }
    return ::PurgeComm(port.handle, queue == 0 ? PURGE_TXCLEAR : PURGE_RXCLEAR) ? 0 : -1;
}

void ClosePort(int slot) {
    ::CloseHandle(Ports[slot].handle);
    Ports[slot] = Port{};
}

const Transport PortTransport = {OpenPort,    SetPortLine, CheckPort, ReceiveFromPort, SendToPort,
                                 WaitForPort, PortQueued,  FlushPort, ClosePort,       ClosePort};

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
    char value[UrlSize];
    switch (MappedDevice(slot, value)) {
    case WindowsMapping::BadPort:
        return OpenBadName;
    case WindowsMapping::Url:
        return OpenDevice(NetTransport, value, inQueue, outQueue);
    case WindowsMapping::SystemPort:
        return OpenDevice(PortTransport, value, inQueue, outQueue);
    case WindowsMapping::None:
        break;
    }
    return OpenDevice(PortTransport, name, inQueue, outQueue);
}

uint32_t GetTickCount() { return static_cast<uint32_t>(ClockNs() / 1'000'000); }

// A COM port is held by one program alone: nothing watches for others.
void ReleaseTransports() {}

} // namespace comm
