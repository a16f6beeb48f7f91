// SPDX-License-Identifier: MIT
// The look at a port on Windows: CreateFile and the comm calls, as the
// driver's port opens it. Windows names no program that holds a port, and a
// port is a name, never a link.
#include "device_probe.h"

#include "com_port_name.h"
#include "serial_device_win32.h"
#include "system_text.h"

#include <string>

namespace {

DeviceState StateOfOpenError(DWORD error) {
    switch (comm::OpenErrorOf(error)) {
    case comm::OpenNoSuchDevice:
        return DeviceState::Missing;
    case comm::OpenBusy:
        return DeviceState::Busy;
    default:
        return DeviceState::Failed;
    }
}

} // namespace

DeviceReport ProbeDevice(const std::string& path) {
    DeviceReport report;
    const int number = comm::ComPortNumber(path.c_str());
    if (number <= 0) {
        report.state = DeviceState::Missing;
        report.error = ERROR_FILE_NOT_FOUND;
        return report;
    }
    const HANDLE handle = comm::OpenSystemPort(number);
    if (handle == INVALID_HANDLE_VALUE) {
        report.error = static_cast<int>(::GetLastError());
        report.state = StateOfOpenError(static_cast<DWORD>(report.error));
        return report;
    }
    // Only a serial line has line settings.
    DCB line{};
    line.DCBlength = sizeof line;
    if (!::GetCommState(handle, &line)) {
        report.error = static_cast<int>(::GetLastError());
        report.state = DeviceState::NotTerminal;
    } else {
        report.state = DeviceState::Usable;
    }
    ::CloseHandle(handle);
    return report;
}

std::vector<Holder> WatchLockHolders(const std::string&, int) { return {}; }

std::string LinkTarget(const std::string&) { return {}; }

std::string ErrorText(const DeviceReport& report) { return SystemErrorText(report.error); }

const char* const UnseenHolders = " (Windows does not say which)";
