// meter-sim: a simulated PHM210 pH meter on a pseudo-terminal, for trying
// the driver without the instrument.
#include "meter_sim.h"
#include "sim_options.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr const char* Synopsis = "Usage: %s [OPTION]...\n";

} // namespace

int main(int argc, char* argv[]) {
    const char* program = program_invocation_short_name;
    SimConfig config;
    std::string error;
    switch (ParseSimOptions(argc, argv, config, error)) {
    case SimOptionsResult::Help:
        std::printf(Synopsis, program);
        std::printf("Answers the meter's queries on a new pseudo-terminal, prints its path (and the\n"
                    "link, if any) on stdout, and runs until interrupted (Ctrl-C).\n\n%s",
                    SimOptionsHelp().c_str());
        return 0;
    case SimOptionsResult::Usage:
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        std::fprintf(stderr, Synopsis, program);
        std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
        return 2;
    case SimOptionsResult::Run:
        break;
    }
    return RunMeterSimUntilSignal(config);
}
