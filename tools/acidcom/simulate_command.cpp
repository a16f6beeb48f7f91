#include "command_line.h"
#include "commands.h"
#include "meter_sim.h"
#include "sim_options.h"

#include <cstdio>

int RunSimulate(int argc, char** argv) {
    const std::string command = argv[0];
    SimConfig config;
    std::string error;
    switch (ParseSimOptions(argc, argv, config, error)) {
    case SimOptionsResult::Help:
        std::printf("Usage: acidcom simulate [OPTIONS]\n"
                    "Run a simulated PHM210 pH meter on a new pseudo-terminal: print the device\n"
                    "path (and the link, if any) on stdout, then answer the meter's queries until\n"
                    "Ctrl-C (SIGINT) or SIGTERM, or until the hangup fault hangs up (which it\n"
                    "says on stderr). Point a driver at it with --device PATH or ACIDCOM_COM2=PATH.\n"
                    "\n"
                    "Options:\n"
                    "%s"
                    "\n"
                    "Exit status: 0 when ended by a signal or a hang-up, 1 when the terminal could\n"
                    "not be made, 2 for a usage error.\n"
                    "\n"
                    "Example:\n"
                    "  acidcom simulate --ph 4.01 --link /tmp/meter &\n"
                    "  acidcom read --device /tmp/meter\n",
                    SimOptionsHelp().c_str());
        return ExitOk;
    case SimOptionsResult::Usage:
        return UsageError(command, error);
    case SimOptionsResult::Run:
        break;
    }
    const int status = RunMeterSimUntilSignal(config);
    // It tells its own failures, a failed write of the device path included.
    std::clearerr(stdout);
    return status;
}
