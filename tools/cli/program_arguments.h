// SPDX-License-Identifier: MIT
// The words of a tool's command line, in UTF-8 on every platform.
#pragma once

#include <string>
#include <vector>

// The arguments that main was given, the program's name first: argv as it is
// on POSIX; on Windows the wide command line, converted, since argv holds
// only what the ANSI code page can spell (a file name in Greek would be
// lost), with the help switch "/?" read as --help.
std::vector<std::string> ProgramArguments(int argc, char** argv);
