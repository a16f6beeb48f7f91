/*
 * Prints the serial devices as a table, an adapter indented below its device, and ends with
 * success whatever state they are in.
 */
#include "command_line.h"
#include "commands.h"
#include "serial_ports.h"

#include <algorithm>
#include <fmt/core.h>

namespace {

int ListPorts(bool all, bool verbose) {
    const PortList list = ListSerialPorts(all, verbose);
    // A first pass finds the longest name, so that the states line up in the second.
    size_t width = 0;
    for (const ListedPort& port : list.ports)
        width = std::max(width, port.shown.size());
    for (const ListedPort& port : list.ports) {
        Print(stdout, "{:<{}}  {}\n", port.shown, width, port.state);
        if (!port.adapter.empty())
            Print(stdout, "    {}\n", port.adapter);
    }
    // Not said when ports were left out of the list: the line about the hidden ones stands in its
    // place.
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
    // The flags belong to the CLI app, which must outlive the returned function: it counts them
    // only when the command runs, after parsing.
    const CLI::Option* all = ports->add_flag("-a,--all", PortsHelp.allGloss);
    const CLI::Option* verbose = ports->add_flag("-v,--verbose", PortsHelp.verboseGloss);
    return {ports, [all, verbose] { return ListPorts(all->count() > 0, verbose->count() > 0); }};
}
