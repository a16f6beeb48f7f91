// SPDX-License-Identifier: MIT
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

// Finds the serial devices of a Linux machine and probes each one. SerialDevices gathers the paths
// in three passes: the by-id links, then the plain names in /dev that no link led to, then the
// ports mapped by the environment. ListSerialPorts keeps that order, probes every path and leaves
// out or describes the device by what the probe found.
struct Found {
    std::string path;
    int mappedPort = 0;
};

// "/dev/ttyS2" before "/dev/ttyS10".
bool NaturalLess(const std::string& a, const std::string& b) {
    // The length of the name without its closing digits. For a name of digits only, npos + 1 wraps
    // round to 0.
    const size_t digitsA = a.find_last_not_of("0123456789") + 1;
    const size_t digitsB = b.find_last_not_of("0123456789") + 1;
    // Numbers are compared only when both names have the same stem and digits after it; other
    // pairs compare as plain text.
    if (a.compare(0, digitsA, b, 0, digitsB) != 0 || digitsA == a.size() || digitsB == b.size())
        return a < b;
    // As numbers 2 comes before 10; as text "10" would come first.
    return std::stoul(a.substr(digitsA)) < std::stoul(b.substr(digitsB));
}

std::vector<Found> SerialDevices() {
    std::vector<Found> devices;
    std::set<std::string> seen;
    std::error_code error;
    std::vector<std::string> byId;
    // The error code keeps a missing directory from throwing: the loop then has no entries, as on
    // a machine without such links.
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error))
        byId.push_back(entry.path());
    // A directory is read in no set order, so sorting keeps the list the same from run to run.
    std::sort(byId.begin(), byId.end());
    for (const std::string& link : byId) {
        // A link whose device is gone still shows where it led.
        devices.push_back({link});
        std::error_code resolved;
        // What is remembered is the device a link leads to, not the link, so /dev/ttyUSB0 is not
        // listed a second time under its plain name.
        seen.insert(fs::weakly_canonical(link, resolved).string());
    }
    std::vector<std::string> plain;
    for (const auto& entry : fs::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename();
        for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
            const std::string start = prefix;
            // Something must follow the prefix, and digits only: "ttyS0" passes, "ttyS" does not.
            if (name.size() > start.size() && name.compare(0, start.size(), start) == 0 &&
                name.find_first_not_of("0123456789", start.size()) == std::string::npos)
                plain.push_back(entry.path());
        }
    }
    std::sort(plain.begin(), plain.end(), NaturalLess);
    for (const std::string& path : plain) {
        // The insert fails for a path already seen, which skips it.
        if (seen.insert(path).second)
            devices.push_back({path});
    }
    // Mapped ports are added without a look at seen, so a device found above can appear again
    // here, this time with its port number.
    for (int port = FirstPort; port <= LastPort; ++port) {
        if (PortMappedByEnvironment(port))
            devices.push_back({DeviceOfPort(port), port});
    }
    return devices;
}

} // namespace

SerialPorts ListSerialPorts(bool all, bool adapters) {
    SerialPorts list;
    for (const Found& device : SerialDevices()) {
        SerialPort port;
        port.report = ProbeDevice(device.path);
        // Only ttyS nodes can be hidden, as they may exist with no hardware behind them; any other
        // device without hardware stays in the list with its state.
        const bool emptyUart =
            port.report.state == DeviceState::NoHardware && device.path.rfind("/dev/ttyS", 0) == 0;
        if (emptyUart && !all) {
            ++list.hidden;
            continue;
        }
        // The device may come from the environment as it is: its control characters never reach a terminal.
        port.device = Printable(device.path);
        // Probing and lookups use the path as found; the printable form is for display and might
        // not name the same file.
        port.target = LinkTarget(device.path);
        port.mappedPort = device.mappedPort;
        port.state = DescribeState(port.report);
        if (adapters)
            port.adapter = UsbAdapterOf(device.path);
        // Empty when adapters were not asked for or none was found, and the text then stays empty
        // too.
        if (port.adapter)
            port.adapterText = DescribeAdapter(*port.adapter);
        list.ports.push_back(port);
    }
    return list;
}
