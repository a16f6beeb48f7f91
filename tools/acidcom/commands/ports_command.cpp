// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "commands.h"
#include "device_map.h"
#include "ports_help.h"
#include "serial_ports.h"

#include <algorithm>
#include <fmt/core.h>

namespace {

// "/dev/ttyUSB1 (COM2, ACIDCOM_COM2) -> /dev/pts/4".
std::string Shown(const SerialPort& port) {
    // A mappedPort of 0 means that no COM number points at this device, so the parenthesis is left
    // out; the arrow is left out the same way when target is empty.
    std::string shown = port.device;
    if (port.mappedPort != 0)
        shown += fmt::format(" (COM{}, {})", port.mappedPort, DeviceMapVariable(port.mappedPort));
    return shown + (port.target.empty() ? "" : " -> " + port.target);
}

// What the system knows of the adapter, on the line under the device.
std::string AdapterLine(const SerialPort& port) {
    // With one half empty the sum is just the other half, so no stray "; " is printed. With both
    // empty the result is empty, and ListPorts then prints no second line.
    if (port.adapterText.empty() || port.systemDevice.empty())
        return port.adapterText + port.systemDevice;
    return port.adapterText + "; " + port.systemDevice;
}

int ListPorts(bool all, bool verbose) {
    const SerialPorts list = ListSerialPorts(all, verbose);
    size_t width = 0;
    // The width is taken over all the ports before the first is printed, so that the states line
    // up in one column.
    for (const SerialPort& port : list.ports)
        width = std::max(width, Shown(port).size());
    for (const SerialPort& port : list.ports) {
        Print(stdout, "{:<{}}  {}\n", Shown(port), width, port.state);
        if (const std::string adapter = AdapterLine(port); !adapter.empty())
            Print(stdout, "    {}\n", adapter);
    }
    // When devices were only left out, "none found" would be untrue, so the note of the hidden
    // ones stands alone.
    if (list.ports.empty() && list.hidden == 0)
        Print(stdout, "{}\n", PortsHelp.noneFound);
    if (list.hidden > 0)
        Print(stdout, "({})\n", fmt::format(fmt::runtime(PortsHelp.hidden), list.hidden));
    return ExitOk;
}

const CommandHelp Help{
    .name = "ports",
    .summary = "the serial devices of this machine and whether each opens",
    .description = PortsHelp.description,
    .notes = PortsHelp.notes,
    .exitStatus = "0, or 2 for a usage error",
    .examples = {"acidcom ports --all", "acidcom ports -v"},
};

} // namespace

Command SetUpPorts(CLI::App& acidcom) {
    CLI::App* ports = AddCommand(acidcom, Help);
    const CLI::Option* all = ports->add_flag("-a,--all", PortsHelp.allGloss);
    const CLI::Option* verbose = ports->add_flag("-v,--verbose", PortsHelp.verboseGloss);
    // The flags are counted when the command runs, after parsing; the app owns both options, so
    // their pointers still hold then.
    return {ports, [all, verbose] { return ListPorts(all->count() > 0, verbose->count() > 0); }};
}
