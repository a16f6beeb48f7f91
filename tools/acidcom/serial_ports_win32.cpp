/*
 * Lists the COM ports of a Windows machine by probing each number from COM1 to the limit, not by
 * relying on one source. The registry's device map keeps a port in the list even when the probe
 * finds it missing, and the device setup functions supply adapter details when verbose. Both are
 * first gathered into maps keyed by port number, which the probing loop looks up. Ports mapped by
 * environment variables are probed and appended last.
 */
#include "serial_ports.h"

#include "com_port_name.h"
#include "device_map.h"
#include "device_probe.h"
#include "text_encoding.h"

#include <windows.h>

#include <setupapi.h>

#include <map>

#include <fmt/core.h>

namespace {

// The class of the ports (COM & LPT) in the Device Manager.
constexpr GUID PortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string Utf8Of(const std::wstring& text) {
    // The first call only measures. As the length is passed, no terminator is counted or written;
    // an empty text measures 0 and comes out empty.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// A text value of an open key; empty when it has none.
std::wstring TextValue(HKEY key, const wchar_t* name) {
    wchar_t text[256];
    // The size is in bytes, with one character held back for the terminator: 512 - 2 = 510. A
    // longer value fails the query and counts as none.
    DWORD type = 0, size = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // The registry may hold a string without its terminator. COM5 stored that way takes 8 bytes,
    // so the zero goes to index 4.
    text[size / sizeof(wchar_t)] = L'\0';
    return text;
}

// What the system's device map HARDWARE\DEVICEMAP\SERIALCOMM holds: the
// port's number to the name of its device ("\Device\Serial0").
std::map<int, std::string> RegisteredPorts() {
    std::map<int, std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t device[256], port[64];
        // Both sizes are set anew for each entry, as the call overwrites them with the lengths it
        // wrote. The name's is in characters, the data's in bytes.
        DWORD deviceSize = 256, portSize = sizeof port - sizeof(wchar_t), type = 0;
        const LONG got = RegEnumValueW(key, i, device, &deviceSize, nullptr, &type, reinterpret_cast<BYTE*>(port),
                                       &portSize);
        if (got == ERROR_NO_MORE_ITEMS)
            break;
        if (got != ERROR_SUCCESS || type != REG_SZ)
            continue;
        port[portSize / sizeof(wchar_t)] = L'\0';
        const int number = comm::ComPortNumber(Utf8Of(port).c_str());
        if (number > 0)
            ports[number] = Utf8Of(device);
    }
    RegCloseKey(key);
    return ports;
}

// "FT232R USB UART (COM5), USB 0403:6001, serial number A10K3XYZ" from the
// instance ID "USB\VID_0403&PID_6001\A10K3XYZ"; a serial number that
// Windows made up itself holds '&'.
std::string AdapterOf(const std::wstring& friendly, const std::wstring& instance) {
    std::string text = Utf8Of(friendly);
    const std::string id = Utf8Of(instance);
    const size_t vid = id.find("VID_"), pid = id.find("PID_");
    // The four characters after each mark are taken: VID_0403 gives 0403. An ID without the marks,
    // such as ACPI\PNP0501\1, leaves the friendly name alone.
    if (vid != std::string::npos && pid != std::string::npos)
        text += fmt::format(", USB {}:{}", id.substr(vid + 4, 4), id.substr(pid + 4, 4));
    const size_t last = id.rfind('\\');
    // The search for '&' starts at the last backslash, since the one between VID and PID comes
    // earlier. USB\VID_0403&PID_6001\6&1A2B&0&2 therefore shows no serial number.
    if (vid != std::string::npos && last != std::string::npos && id.find('&', last) == std::string::npos)
        text += ", serial number " + id.substr(last + 1);
    return text;
}

// What the Device Manager tells of the ports present: the port's number to
// its friendly name, VID:PID and serial number.
std::map<int, std::string> PortAdapters() {
    std::map<int, std::string> adapters;
    const HDEVINFO devices = SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return adapters;
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo fails unless cbSize is set beforehand.
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const int number = comm::ComPortNumber(Utf8Of(TextValue(key, L"PortName")).c_str());
        RegCloseKey(key);
        // Both are zeroed and offered one character less than they hold, so the texts stay
        // terminated. The results of the calls are not checked: a device without a friendly name
        // leaves that text empty. The first call takes its size in bytes, the second in
        // characters.
        wchar_t friendly[256] = L"", instance[256] = L"";
        SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                          reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof(wchar_t),
                                          nullptr);
        SetupDiGetDeviceInstanceIdW(devices, &device, instance, 255, nullptr);
        if (number > 0)
            adapters[number] = AdapterOf(friendly, instance);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return adapters;
}

} // namespace

// The first parameter has no name because it changes nothing here: no port is counted as hidden,
// which stays 0.
PortList ListSerialPorts(bool, bool verbose) {
    const std::map<int, std::string> registered = RegisteredPorts();
    const std::map<int, std::string> adapters = verbose ? PortAdapters() : std::map<int, std::string>{};
    PortList list;
    // A port the device map leaves out (some drivers of virtual ports do) still opens by its name.
    for (int number = 1; number <= comm::ComNumberLimit; ++number) {
        const std::string name = "COM" + std::to_string(number);
        const DeviceReport report = ProbeDevice(name);
        const auto device = registered.find(number);
        // A port is skipped only when both sources lack it: one in the device map is listed even
        // if the probe says missing, and one outside it is listed in any other state, such as
        // busy.
        if (device == registered.end() && report.state == DeviceState::Missing)
            continue;
        const auto adapter = adapters.find(number);
        std::string details = adapter != adapters.end() ? adapter->second : "";
        // The device name from the map follows the adapter text after a semicolon, or stands alone
        // when there is none.
        if (verbose && device != registered.end())
            details += (details.empty() ? "" : "; ") + device->second;
        list.ports.push_back({name, DescribeState(report), details});
    }
    // A mapped port is probed by its device and may repeat one listed above. No adapter details
    // are looked up for it, even with verbose.
    for (int port = FirstPort; port <= LastPort; ++port) {
        if (PortMappedByEnvironment(port))
            list.ports.push_back({fmt::format("{} (COM{}, {})", Printable(DeviceOfPort(port)), port,
                                              DeviceMapVariable(port)),
                                  DescribeState(ProbeDevice(DeviceOfPort(port))), ""});
    }
    return list;
}

const PortsTexts PortsHelp{
    .description = "List the serial ports of this machine and whether each can be opened now: the COM ports that "
                   "Windows's device map (HARDWARE\\DEVICEMAP\\SERIALCOMM) names, and any other of COM1 to COM256 "
                   "that opens, then the devices that ACIDCOM_COM1 to ACIDCOM_COM4 point at.",
    .notes = "A port that cannot be opened says why: missing, or busy (another program holds it; Windows does not "
             "say which). With --verbose, a port shows on a line under it what the Device Manager knows of it: its "
             "name there (\"USB Serial Port (COM5)\"), the VID:PID and serial number of a USB adapter, and its "
             "device in the device map.",
    .allGloss = "list every port (as Windows lists them all anyway, for commands written for Linux)",
    .verboseGloss = "also show each port's name in the Device Manager, the VID:PID and serial number of a USB serial "
                    "adapter, and its device in Windows's device map",
    .noneFound = "No serial ports found: Windows's device map names none, and none of COM1 to COM256 opens.",
    .hidden = "{} ports not shown",
};
