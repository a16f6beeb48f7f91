// simulate and demo run a simulated meter on a pseudo-terminal, which
// Windows has not: there they are left out of the list of commands, and say
// so when they are asked for.
#include "command_line.h"
#include "commands.h"

namespace {

Command Unavailable(CLI::App& acidcom, const char* name, const char* summary) {
    CLI::App* command = acidcom.add_subcommand(name, summary)->group("");
    command->allow_extras();
    return {command, [name] {
                Print(stderr,
                      "acidcom {}: not available on Windows: the simulated meter runs on a Linux pseudo-terminal; run "
                      "it there, with --listen, and point acidcom.exe at it with --device socket://HOST:PORT\n",
                      name);
                return ExitUsage;
            }};
}

} // namespace

Command SetUpSimulate(CLI::App& acidcom) { return Unavailable(acidcom, "simulate", "run a simulated meter"); }

Command SetUpDemo(CLI::App& acidcom) { return Unavailable(acidcom, "demo", "read and log a simulated meter"); }
