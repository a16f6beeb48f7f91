// SPDX-License-Identifier: MIT
// Reading a tool's command line with CLI11, the same way for every tool:
// help on stdout, a usage error on stderr with exit status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

constexpr int ExitFailure = 1; // a reading gave no value, or the run failed
constexpr int ExitUsage = 2;

// Gives app the tools' help layout and -h, --help; a repeated option keeps
// its last value, as with getopt.
void SetUpTool(CLI::App& app);

// "acidcom read" for the read command of acidcom.
std::string CommandName(const CLI::App& command);

// The deepest command of app that the command line chose (app itself when
// none).
const CLI::App& ChosenCommand(const CLI::App& app);

// Parses the command line into app. Nothing when the program is to go on;
// else the exit status after --help printed the help of the chosen command
// (0; FinishOutput tells when it could not be written), or after a usage
// error was told on stderr (ExitUsage, even when stderr takes nothing):
//   acidcom read: unknown option '--bogus'
//   Try 'acidcom read --help'.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

// What went wrong on command's command line, in the words of the tools'
// other messages: "unknown option '--bogus'", "--interval needs a value: TIME".
std::string UsageMessage(const CLI::App& command, const CLI::ParseError& error);

// Tells a usage error of command on stderr as above and returns ExitUsage.
int UsageError(const std::string& command, const std::string& message);
