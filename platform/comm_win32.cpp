// The communications functions on the Win32 serial API. "COM1" to "COM4" are
// the system's own ports; an id is the index of the port's slot in a table of
// handles.
#include "comm.h"

#include <windows.h>
// The system's header renames it to its ANSI form; ours keeps its own name.
#undef BuildCommDCB

#include <cstring>

namespace comm {

namespace {

constexpr int PortCount = 4;

struct Device {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool idleBefore = false; // the last status check found nothing to read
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

bool QueryStatus(HANDLE handle, DWORD& errors, ::COMSTAT& status) {
    return ::ClearCommError(handle, &errors, &status) != 0;
}

uint16_t Clamp16(DWORD count) { return count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count); }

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
    if (Devices[slot].handle != INVALID_HANDLE_VALUE)
        return OpenBusy;

    char path[] = "\\\\.\\COMn";
    path[7] = name[3];
    const HANDLE handle = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return OpenErrorOf(::GetLastError());

    ::DCB state{};
    state.DCBlength = sizeof state;
    if (::GetFileType(handle) != FILE_TYPE_CHAR || !::GetCommState(handle, &state)) {
        ::CloseHandle(handle);
        return OpenNotTerminal;
    }
    // Queue sizes are a recommendation to the system; a refusal is harmless.
    ::SetupComm(handle, inQueue, outQueue);
    // Raw at once, keeping the current line settings: the device behind the name
    // (a pseudo-terminal under Wine, say) may start out echoing and translating.
    UseRawLine(state);
    ::SetCommState(handle, &state);
    // Reads return at once with whatever is waiting.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    if (!::SetCommTimeouts(handle, &timeouts)) {
        ::CloseHandle(handle);
        return OpenFailed;
    }
    Devices[slot] = Device{handle, false};
    return static_cast<int16_t>(slot);
}

int16_t SetCommState(const DCB* dcb) {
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
    Device* device = Lookup(id);
    if (device == nullptr)
        return -1;
    DWORD errors = 0;
    ::COMSTAT status{};
    if (!QueryStatus(device->handle, errors, status))
        return -1;
    if (errors == 0 && status.cbInQue == 0) {
        // Second empty look in a row with no byte moved in between: the caller is
        // waiting, so let the time pass here instead of spinning a core. Windows
        // rounds the pause up to its timer tick.
        if (device->idleBefore) {
            ::Sleep(1);
            if (!QueryStatus(device->handle, errors, status))
                return -1;
        }
        device->idleBefore = true;
    }
    // The CE_ flags that fit are handed on; they are all nonzero.
    if (errors != 0)
        return errors > 0x7FFF ? -1 : static_cast<int16_t>(errors);
    stat->cbInQue = Clamp16(status.cbInQue);
    stat->cbOutQue = Clamp16(status.cbOutQue);
    if (stat->cbInQue != 0)
        device->idleBefore = false;
    return 0;
}

void SetCommDeadline(int16_t, uint32_t, uint32_t) {}

void ClearCommDeadline(int16_t) {}

int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    Device* device = Lookup(id);
    if (device == nullptr || count <= 0)
        return -1;
    DWORD taken = 0;
    if (!::ReadFile(device->handle, buffer, static_cast<DWORD>(count), &taken, nullptr))
        return -1;
    if (taken != 0)
        device->idleBefore = false;
    return static_cast<int16_t>(taken);
}

int16_t TransmitCommChar(int16_t id, char byte) {
    Device* device = Lookup(id);
    if (device == nullptr || !::TransmitCommChar(device->handle, byte))
        return -1;
    device->idleBefore = false;
    return 0;
}

int16_t FlushComm(int16_t id, int16_t queue) {
    Device* device = Lookup(id);
    if (device == nullptr || (queue != 0 && queue != 1))
        return -1;
    return ::PurgeComm(device->handle, queue == 0 ? PURGE_TXCLEAR : PURGE_RXCLEAR) ? 0 : -1;
}

int16_t CloseComm(int16_t id) {
    Device* device = Lookup(id);
    if (device == nullptr || !::CloseHandle(device->handle))
        return -1;
    *device = Device{};
    return 0;
}

uint32_t GetTickCount() { return ::GetTickCount(); }

void ReleaseAllDevices() {
    for (Device& device : Devices) {
        if (device.handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(device.handle);
        device = Device{};
    }
}

} // namespace comm
