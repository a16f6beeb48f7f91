// SPDX-License-Identifier: MIT
// acidcom simulate on Windows, which has no pseudo-terminal: the simulated
// meter behind a TCP port alone (--listen), read through socket://.
#include "command_line.h"
#include "commands.h"
#include "sim_options.h"
#include "socket_meter.h"
#include "stop_signals.h"

#include <chrono>

namespace {

// Stands before each error this command prints, usage errors and failures alike.
const std::string Name = "acidcom simulate";

const CommandHelp Help{
    .name = "simulate",
    .summary = "run a simulated meter behind a TCP port",
    .description =
        "Run a simulated PHM210 pH meter behind a TCP port of this machine, as a device server in raw mode with a "
        "meter behind it: print its socket:// URL on stdout, then answer the meter's queries until Ctrl-C, Ctrl-Break "
        "or the closing of the console. Point a driver at it with --device socket://HOST:PORT or "
        "ACIDCOM_COM2=socket://HOST:PORT.",
    .notes = "On Windows the simulated meter serves --ph, --mv, --celsius and --reply over --listen, which it needs; "
             "its faults, drift, titrations and links need the pseudo-terminal of Linux.",
    .exitStatus = "0 when ended by Ctrl-C, 1 when the address could not be listened at, 2 for a usage error",
    .examples = {"acidcom simulate --listen 127.0.0.1:4001 --ph 4.01",
                 "acidcom read --device socket://127.0.0.1:4001      (in another console)"},
};

// Both usage checks come before the meter is started, so a refused command line has opened no port
// and has nothing to undo.
int Simulate(const SimConfig& config) {
    if (config.listenAddress.empty())
        return UsageError(Name, "on Windows the simulated meter needs --listen HOST:PORT (127.0.0.1:0 takes any "
                                "free port)");
    // SocketMeterRefuses names the option that a meter behind a socket cannot serve; an empty name
    // means that the config will do.
    if (const std::string option = SocketMeterRefuses(config); !option.empty())
        return UsageError(Name, option + " needs the pseudo-terminal of Linux; on Windows the simulated meter "
                                         "serves --ph, --mv, --celsius and --reply");
    // Made before the meter starts, so that a Ctrl-C during the start is already seen by the wait
    // below.
    const StopSignals signals;
    std::string error;
    // On failure the pointer is null and error says why. From here on every way out passes
    // StopSocketMeter.
    SocketMeter* meter = StartSocketMeter(config, error);
    if (meter == nullptr)
        return Failure(Name, error);
    // The URL is asked of the meter and not put together from the config: with port 0 the real
    // port is known only once it listens.
    const bool shown = WriteOutput(SocketMeterUrl(meter) + "\n");
    // WaitUntil gives false when the hour is over and true on a stop signal, so the empty loop
    // just waits again, hour after hour. When the URL could not be printed nobody would know where
    // to connect, so the wait is skipped and the meter stopped at once.
    while (shown && !signals.WaitUntil(std::chrono::steady_clock::now() + std::chrono::hours(1))) {
    }
    StopSocketMeter(meter);
    return shown ? ExitOk : ExitFailure;
}

} // namespace

Command SetUpSimulate(CLI::App& acidcom) {
    CLI::App* simulate = AddCommand(acidcom, Help);
    auto config = std::make_shared<SimConfig>();
    AddSimOptions(*simulate, *config);
    // The callback's copy of the pointer keeps the config alive after the set-up has returned.
    return {simulate, [config] { return Simulate(*config); }};
}
