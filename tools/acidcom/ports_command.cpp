#include "command_line.h"
#include "commands.h"
#include "device_map.h"
#include "device_probe.h"
#include "text_encoding.h"
#include "usb_adapter.h"

#include <algorithm>
#include <filesystem>
#include <fmt/core.h>
#include <set>

namespace fs = std::filesystem;

namespace {

struct Listed {
    std::string shown; // the name as listed, with where a link leads
    std::string path;  // the path to probe
    DeviceReport report;
};

// "/dev/ttyS2" before "/dev/ttyS10".
bool NaturalLess(const std::string& a, const std::string& b) {
    const size_t digitsA = a.find_last_not_of("0123456789") + 1;
    const size_t digitsB = b.find_last_not_of("0123456789") + 1;
    if (a.compare(0, digitsA, b, 0, digitsB) != 0 || digitsA == a.size() || digitsB == b.size())
        return a < b;
    return std::stoul(a.substr(digitsA)) < std::stoul(b.substr(digitsB));
}

// The path with a note after it and, for a link, where it leads.
std::string Shown(const std::string& path, const std::string& note = "") {
    const std::string target = LinkTarget(path);
    return path + note + (target.empty() ? "" : " -> " + target);
}

std::vector<Listed> SerialDevices() {
    std::vector<Listed> devices;
    std::set<std::string> seen;
    std::error_code error;
    std::vector<std::string> byId;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error))
        byId.push_back(entry.path());
    std::sort(byId.begin(), byId.end());
    for (const std::string& link : byId) {
        // A link whose device is gone still shows where it led.
        devices.push_back({Shown(link), link, {}});
        std::error_code resolved;
        seen.insert(fs::weakly_canonical(link, resolved).string());
    }
    std::vector<std::string> plain;
    for (const auto& entry : fs::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename();
        for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
            const std::string start = prefix;
            if (name.size() > start.size() && name.compare(0, start.size(), start) == 0 &&
                name.find_first_not_of("0123456789", start.size()) == std::string::npos)
                plain.push_back(entry.path());
        }
    }
    std::sort(plain.begin(), plain.end(), NaturalLess);
    for (const std::string& path : plain) {
        if (seen.insert(path).second)
            devices.push_back({path, path, {}});
    }
    for (int port = FirstPort; port <= LastPort; ++port) {
        if (PortMappedByEnvironment(port))
            devices.push_back({Shown(Printable(DeviceOfPort(port)),
                                     " (COM" + std::to_string(port) + ", " + DeviceMapVariable(port) + ")"),
                               DeviceOfPort(port),
                               {}});
    }
    return devices;
}

int ListPorts(bool all, bool verbose) {
    std::vector<Listed> devices;
    int hidden = 0;
    for (Listed& device : SerialDevices()) {
        device.report = ProbeDevice(device.path);
        const bool emptyUart = device.report.state == DeviceState::NoHardware && device.path.rfind("/dev/ttyS", 0) == 0;
        if (emptyUart && !all)
            ++hidden;
        else
            devices.push_back(device);
    }
    size_t width = 0;
    for (const Listed& device : devices)
        width = std::max(width, device.shown.size());
    for (const Listed& device : devices) {
        Print(stdout, "{:<{}}  {}\n", device.shown, width, DescribeState(device.report));
        const std::optional<UsbAdapter> adapter = verbose ? UsbAdapterOf(device.path) : std::nullopt;
        if (adapter)
            Print(stdout, "    {}\n", DescribeAdapter(*adapter));
    }
    if (devices.empty() && hidden == 0)
        Print(stdout, "No serial devices found in /dev/serial/by-id, /dev/ttyS*, /dev/ttyUSB* or /dev/ttyACM*.\n");
    if (hidden > 0)
        Print(stdout, "({} /dev/ttyS* without hardware behind them not shown; --all lists them)\n", hidden);
    return ExitOk;
}

const CommandHelp Help{
    .name = "ports",
    .summary = "the serial devices of this machine and whether each opens",
    .description =
        "List the serial devices of this machine and whether each can be opened now: first the stable names in "
        "/dev/serial/by-id (with the device each leads to), then /dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM*, then the "
        "devices that ACIDCOM_COM1 to ACIDCOM_COM4 point at.",
    .notes = "A device that cannot be opened says why: missing, permission denied (with its group), busy (with the "
             "programs that hold it), or no hardware behind it. With --verbose, a USB serial adapter shows, on a line "
             "under its device, its description, VID:PID and serial number from sysfs: two adapters of one kind "
             "differ in their serial numbers (and keep them in /dev/serial/by-id).",
    .exitStatus = "0, or 2 for a usage error",
    .examples = {"acidcom ports --all", "acidcom ports -v"},
};

} // namespace

Command SetUpPorts(CLI::App& acidcom) {
    CLI::App* ports = AddCommand(acidcom, Help);
    const std::string gloss = "also list the /dev/ttyS* that have no hardware behind them (most machines have dozens)";
    const CLI::Option* all = ports->add_flag("-a,--all", gloss);
    const std::string adapters = "also show the description, VID:PID and serial number of each USB serial adapter";
    const CLI::Option* verbose = ports->add_flag("-v,--verbose", adapters);
    return {ports, [all, verbose] { return ListPorts(all->count() > 0, verbose->count() > 0); }};
}
