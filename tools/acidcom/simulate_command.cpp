/*
 * Registers the subcommand that runs the simulated meter. Parsing fills one SimConfig, and the
 * returned action hands it to RunMeterSimUntilSignal and passes its status on.
 */
#include "command_line.h"
#include "commands.h"
#include "meter_sim.h"
#include "sim_options.h"

#include <cstdio>

Command SetUpSimulate(CLI::App& acidcom) {
    CLI::App* simulate = acidcom.add_subcommand(
        "simulate", "run a simulated meter on a pseudo-terminal\nRun a simulated PHM210 pH meter on a new "
                    "pseudo-terminal: print the device path (and the link, if any) on stdout, then answer the meter's "
                    "queries until Ctrl-C (SIGINT) or SIGTERM, or until the hangup fault hangs up (which it says on "
                    "stderr). Point a driver at it with --device PATH or ACIDCOM_COM2=PATH.");
    // Shared because the options write into it during parsing and the action reads it later, both
    // after this function has returned; the copy of the pointer in the action keeps it alive until
    // then.
    auto config = std::make_shared<SimConfig>();
    AddSimOptions(*simulate, *config);
    simulate->footer("Exit status: 0 when ended by a signal or a hang-up, 1 when the terminal could not be made, 2 for "
                     "a usage error.\n"
                     "\n"
                     "Example:\n"
                     "  acidcom simulate --ph 4.01 --link /tmp/meter &\n"
                     "  acidcom read --device /tmp/meter");
    return {simulate, [config] {
                const int status = RunMeterSimUntilSignal(*config);
                // It tells its own failures, a failed write of the device path included.
                std::clearerr(stdout);
                return status;
            }};
}
