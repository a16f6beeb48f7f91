// SPDX-License-Identifier: MIT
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

// WideCharToMultiByte runs twice, first to measure and then to fill. The length is passed
// explicitly, so no terminator is counted and size is exactly the length of the UTF-8 text. Empty
// text makes both calls return 0 and gives an empty string.
std::string Utf8Of(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// A text value of an open key; empty when it has none.
std::wstring TextValue(HKEY key, const wchar_t* name) {
    wchar_t text[256];
    // The size is in bytes and holds back one wchar_t, so that the terminator written below has
    // room even when the value fills the buffer.
    DWORD type = 0, size = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // A registry string may be stored without its terminator, and RegQueryValueExW does not add
    // one. "COM5" stored without it takes 8 bytes, so the zero goes to text[4]; the largest size,
    // 510 bytes, leads to text[255], the last element.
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
        // RegEnumValueW counts the value's name in characters, terminator included, but its data
        // in bytes. The data size leaves one wchar_t free for the terminator set below.
        DWORD deviceSize = 256, portSize = sizeof port - sizeof(wchar_t), type = 0;
        const LONG got = RegEnumValueW(key, i, device, &deviceSize, nullptr, &type, reinterpret_cast<BYTE*>(port),
                                       &portSize);
        if (got == ERROR_NO_MORE_ITEMS)
            break;
        // A value that is not a string, or does not fit the buffers, is left out; the index still
        // moves on to the next one.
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

// The friendly name, VID:PID and serial number of the instance ID
// "USB\VID_0403&PID_6001\A10K3XYZ"; a serial number that Windows made up
// itself holds '&'.
UsbAdapter AdapterOf(const std::wstring& friendly, const std::wstring& instance) {
    // For the instance ID "USB\VID_0403&PID_6001\A10K3XYZ", "VID_" is found at 4 and "PID_" at 13,
    // so the four digits are taken from 8 and 17, and the serial number starts at 22, after the
    // last backslash. An ID without "VID_" leaves all but the product empty.
    UsbAdapter adapter;
    adapter.product = Utf8Of(friendly);
    const std::string id = Utf8Of(instance);
    const size_t vid = id.find("VID_"), pid = id.find("PID_");
    if (vid != std::string::npos && pid != std::string::npos) {
        adapter.vendorId = id.substr(vid + 4, 4);
        adapter.productId = id.substr(pid + 4, 4);
    }
    const size_t last = id.rfind('\\');
    // The search for '&' starts at the last backslash, so the one between VID and PID does not
    // count. An ID that ends in "\5&1A2B3C4D&0&2" gets no serial number.
    if (vid != std::string::npos && last != std::string::npos && id.find('&', last) == std::string::npos)
        adapter.serial = id.substr(last + 1);
    return adapter;
}

// "FT232R USB UART (COM5), USB 0403:6001, serial number A10K3XYZ".
std::string AdapterText(const UsbAdapter& adapter) {
    std::string text = adapter.product;
    if (!adapter.vendorId.empty())
        text += fmt::format(", USB {}:{}", adapter.vendorId, adapter.productId);
    return text + (adapter.serial.empty() ? "" : ", serial number " + adapter.serial);
}

// What the Device Manager tells of the ports present: the port's number to
// its friendly name, VID:PID and serial number.
std::map<int, UsbAdapter> PortAdapters() {
    std::map<int, UsbAdapter> adapters;
    // DIGCF_PRESENT leaves out devices that were installed once but are not connected now. Failure
    // is told by INVALID_HANDLE_VALUE, not by null, here and for the registry key below.
    const HDEVINFO devices = SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return adapters;
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo fails unless cbSize is set before the call.
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        // DIREG_DEV opens the device's hardware key, which holds the PortName value; the driver's
        // key is a different one.
        const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const int number = comm::ComPortNumber(Utf8Of(TextValue(key, L"PortName")).c_str());
        RegCloseKey(key);
        // Both buffers start as zeros and the calls are told of one character less than they hold.
        // A device whose name or ID can't be read thus gives empty text, and still gets its entry.
        wchar_t friendly[256] = L"", instance[256] = L"";
        SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                          reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof(wchar_t),
                                          nullptr);
        SetupDiGetDeviceInstanceIdW(devices, &device, instance, 255, nullptr);
        // The class holds printer ports too; a device enters the map only when its PortName gives
        // a COM number above 0.
        if (number > 0)
            adapters[number] = AdapterOf(friendly, instance);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return adapters;
}

} // namespace

// Both maps are read once, before the loop, and each COM number is then probed and matched against
// them. The COM ports come first, in ascending order, followed by the ports mapped by the
// environment. Without adapters, the Device Manager is not asked, and both the adapter and the
// system device stay empty.
SerialPorts ListSerialPorts(bool, bool adapters) {
    const std::map<int, std::string> registered = RegisteredPorts();
    const std::map<int, UsbAdapter> found = adapters ? PortAdapters() : std::map<int, UsbAdapter>{};
    SerialPorts list;
    // A port the device map leaves out (some drivers of virtual ports do) still opens by its name.
    for (int number = 1; number <= comm::ComNumberLimit; ++number) {
        SerialPort port;
        port.device = "COM" + std::to_string(number);
        port.report = ProbeDevice(port.device);
        const auto device = registered.find(number);
        // A port is dropped only when both sources lack it: one that is in the device map stays in
        // the list even if the probe calls it missing, and its state then tells so.
        if (device == registered.end() && port.report.state == DeviceState::Missing)
            continue;
        port.state = DescribeState(port.report);
        const auto adapter = found.find(number);
        if (adapter != found.end()) {
            port.adapter = adapter->second;
            port.adapterText = AdapterText(adapter->second);
        }
        if (adapters && device != registered.end())
            port.systemDevice = device->second;
        list.ports.push_back(port);
    }
    for (int port = FirstPort; port <= LastPort; ++port) {
        if (!PortMappedByEnvironment(port))
            continue;
        SerialPort mapped;
        // The printable form is for display alone; the probe below gets the device's name
        // unchanged, since an altered one could open something else.
        mapped.device = Printable(DeviceOfPort(port));
        mapped.mappedPort = port;
        mapped.report = ProbeDevice(DeviceOfPort(port));
        mapped.state = DescribeState(mapped.report);
        list.ports.push_back(mapped);
    }
    return list;
}
