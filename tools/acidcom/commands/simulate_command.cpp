// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "commands.h"
#include "meter_sim.h"
#include "sim_options.h"

#include <cstdio>

namespace {

// As a hex escape runs on over every hex digit after it, the degree sign's literal is closed
// before the "C" that follows it.
const CommandHelp Help{
    .name = "simulate",
    .summary = "run a simulated meter on a pseudo-terminal",
    .description =
        "Run a simulated PHM210 pH meter on a new pseudo-terminal: print the device path (and the link, if any) on "
        "stdout, then answer the meter's queries until Ctrl-C (SIGINT) or SIGTERM, or until the hangup fault hangs up "
        "(which it says on stderr). Point a driver at it with --device PATH or ACIDCOM_COM2=PATH. With --listen it "
        "serves raw TCP too and prints the socket:// URL after the path (and the link).",
    .notes =
        "After the hangup fault has hung up, no device is left: it says \"hung up after N queries\" on stderr and "
        "ends with 0. --ph, --mv and --celsius take the values that the meter's replies can show; one outside its "
        "range is a usage error. A link left by an earlier run is replaced; a link to a terminal that another running "
        "simulator serves is refused, naming that simulator. --listen makes a network meter with no device server. "
        "The noise is drawn from a fixed seed so that a run repeats.\n\n"
        "A titration's pH comes from the charge balance at 25 \xC2\xB0"
        "C, and its potential is that of an ideal electrode: 0 mV at pH 7, -59.16 mV per pH. The FIFO of --titrant "
        "is removed at the end when the simulator made it.",
    .exitStatus = "0 when ended by a signal or a hang-up, 1 when the terminal could not be made or the address not "
                  "listened at, 2 for a usage error",
    .examples = {"acidcom simulate --ph 4.01 --link /tmp/meter &", "acidcom read --device /tmp/meter",
                 "acidcom simulate --listen 127.0.0.1:4001 &", "acidcom read --device socket://127.0.0.1:4001"},
};

} // namespace

Command SetUpSimulate(CLI::App& acidcom) {
    CLI::App* simulate = AddCommand(acidcom, Help);
    // Shared, because the options write into the config during parsing while the callback reads it
    // after this function has returned; the callback's copy of the pointer keeps it alive until
    // the simulator ends.
    auto config = std::make_shared<SimConfig>();
    AddSimOptions(*simulate, *config);
    return {simulate, [config] {
                // Blocks for the whole life of the simulated meter, until a signal or the hangup
                // fault ends it. The status is kept in a variable so that stdout can be tidied
                // before it is returned.
                const int status = RunMeterSimUntilSignal(*config);
                // It tells its own failures, a failed write of the device path included.
                std::clearerr(stdout);
                // The error mark on stdout is gone by now. Left set, it could make a later check
                // of the stream report the same failed write again; the status still carries the
                // failure.
                return status;
            }};
}
