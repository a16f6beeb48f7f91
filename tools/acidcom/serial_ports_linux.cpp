/*
 * Collects the serial devices of a Linux machine in three passes, then probes each one. The links
 * in /dev/serial/by-id come first and record the devices they lead to, so that the pass over /dev
 * leaves those out; ports mapped by environment variables come last. The text to show is kept
 * apart from the path to probe, as it may carry a note or a link's target.
 */
#include "serial_ports.h"

#include "device_map.h"
#include "device_probe.h"
#include "text_encoding.h"
#include "usb_adapter.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

struct Found {
    std::string shown;
    std::string path; // the path to probe
};

// "/dev/ttyS2" before "/dev/ttyS10".
bool NaturalLess(const std::string& a, const std::string& b) {
    const size_t digitsA = a.find_last_not_of("0123456789") + 1;
    const size_t digitsB = b.find_last_not_of("0123456789") + 1;
    // /dev/ttyS2 and /dev/ttyS10 share their first 9 characters, so 2 and 10 are compared as
    // numbers. Different stems, or a name without digits at its end, fall back to text order,
    // which puts ttyACM before ttyS and ttyUSB.
    if (a.compare(0, digitsA, b, 0, digitsB) != 0 || digitsA == a.size() || digitsB == b.size())
        return a < b;
    return std::stoul(a.substr(digitsA)) < std::stoul(b.substr(digitsB));
}

// The path with a note after it and, for a link, where it leads.
std::string Shown(const std::string& path, const std::string& note = "") {
    const std::string target = LinkTarget(path);
    return path + note + (target.empty() ? "" : " -> " + target);
}

std::vector<Found> SerialDevices() {
    std::vector<Found> devices;
    std::set<std::string> seen;
    std::error_code error;
    std::vector<std::string> byId;
    // With the error code, a missing directory gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error))
        byId.push_back(entry.path());
    std::sort(byId.begin(), byId.end());
    for (const std::string& link : byId) {
        // A link whose device is gone still shows where it led.
        devices.push_back({Shown(link), link});
        std::error_code resolved;
        // The link is resolved to the device itself, such as /dev/ttyUSB0, the form in which the
        // pass over /dev meets it.
        seen.insert(fs::weakly_canonical(link, resolved).string());
    }
    std::vector<std::string> plain;
    for (const auto& entry : fs::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename();
        for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
            const std::string start = prefix;
            // At least one digit, and nothing else, must follow the prefix: ttyS0 passes, ttyS and
            // ttyS0x do not.
            if (name.size() > start.size() && name.compare(0, start.size(), start) == 0 &&
                name.find_first_not_of("0123456789", start.size()) == std::string::npos)
                plain.push_back(entry.path());
        }
    }
    std::sort(plain.begin(), plain.end(), NaturalLess);
    for (const std::string& path : plain) {
        if (seen.insert(path).second)
            devices.push_back({path, path});
    }
    // These are not checked against seen: a device listed above can appear again here, with the
    // port number and the variable that map it. Printable serves the shown text only; the probe
    // gets the path unchanged.
    for (int port = FirstPort; port <= LastPort; ++port) {
        if (PortMappedByEnvironment(port))
            devices.push_back({Shown(Printable(DeviceOfPort(port)),
                                     " (COM" + std::to_string(port) + ", " + DeviceMapVariable(port) + ")"),
                               DeviceOfPort(port)});
    }
    return devices;
}

} // namespace

PortList ListSerialPorts(bool all, bool verbose) {
    PortList list;
    for (const Found& device : SerialDevices()) {
        const DeviceReport report = ProbeDevice(device.path);
        // Only paths that begin with /dev/ttyS can be hidden, mapped ones included. A by-id link
        // whose device has no hardware stays in the list with its state.
        const bool emptyUart = report.state == DeviceState::NoHardware && device.path.rfind("/dev/ttyS", 0) == 0;
        if (emptyUart && !all) {
            ++list.hidden;
            continue;
        }
        const std::optional<UsbAdapter> adapter = verbose ? UsbAdapterOf(device.path) : std::nullopt;
        list.ports.push_back({device.shown, DescribeState(report), adapter ? DescribeAdapter(*adapter) : ""});
    }
    return list;
}

const PortsTexts PortsHelp{
    .description =
        "List the serial devices of this machine and whether each can be opened now: first the stable names in "
        "/dev/serial/by-id (with the device each leads to), then /dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM*, then the "
        "devices that ACIDCOM_COM1 to ACIDCOM_COM4 point at.",
    .notes = "A device that cannot be opened says why: missing, permission denied (with its group), busy (with the "
             "programs that hold it), or no hardware behind it. With --verbose, a USB serial adapter shows, on a line "
             "under its device, its description, VID:PID and serial number from sysfs: two adapters of one kind "
             "differ in their serial numbers (and keep them in /dev/serial/by-id).",
    .allGloss = "also list the /dev/ttyS* that have no hardware behind them (most machines have dozens)",
    .verboseGloss = "also show the description, VID:PID and serial number of each USB serial adapter",
    .noneFound = "No serial devices found in /dev/serial/by-id, /dev/ttyS*, /dev/ttyUSB* or /dev/ttyACM*.",
    .hidden = "{} /dev/ttyS* without hardware behind them not shown; --all lists them",
};
