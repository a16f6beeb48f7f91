// The command-line options of the meter simulator, shared by every program
// that runs it.
#pragma once

#include "meter_sim.h"

#include <string>

enum class SimOptionsResult {
    Run,   // config holds what the options asked for
    Help,  // --help was given
    Usage, // an option was wrong; error says which and why
};

// Reads the options in argv[1] to argv[argc - 1] into config, starting from
// the values config already holds. Uses getopt_long, starting it afresh, and
// prints nothing: a wrong option is described in error.
SimOptionsResult ParseSimOptions(int argc, char* argv[], SimConfig& config, std::string& error);

// The options, what they do and their defaults, one a line, for a usage text.
std::string SimOptionsHelp();
