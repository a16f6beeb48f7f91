// SPDX-License-Identifier: MIT
// meter-sim: a simulated PHM210 pH meter on a pseudo-terminal, for trying
// the driver without the instrument.
#include "console.h"
#include "meter_sim.h"
#include "parse_command_line.h"
#include "print_text.h"
#include "sim_options.h"

// Runs the simulator as a program: the command line fills one configuration, and the simulator
// then runs on it until it is ended. Opening the missing standard streams comes first, since a
// descriptor opened later could otherwise take number 0, 1 or 2.
int main(int argc, char* argv[]) {
    OpenMissingStandardStreams();
    CLI::App app("A simulated PHM210 pH meter: answers the meter's queries on a new pseudo-terminal, prints its "
                 "path (and the link, and the socket:// URL of --listen, if any) on stdout, and runs until interrupted "
                 "(Ctrl-C).",
                 "meter-sim");
    SetUpTool(app);
    SimConfig config;
    AddSimOptions(app, config);
    app.footer("Exit status: 0 when ended by a signal or a hang-up, 1 when the terminal could not be made, the address "
               "not listened at or the help not written, 2 for a usage error.");
    // A status here ends the program before any terminal is made, with that status passed on
    // through FinishOutput.
    if (const auto status = ParseCommandLine(app, argc, argv))
        return FinishOutput("meter-sim", *status);
    return RunMeterSimUntilSignal(config);
}
