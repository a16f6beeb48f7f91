// SPDX-License-Identifier: MIT
#include "program_arguments.h"

// Copies the argc words of argv into strings, bytes unchanged.
std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }
