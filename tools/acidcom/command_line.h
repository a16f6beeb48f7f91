// SPDX-License-Identifier: MIT
// What the commands of acidcom share on their command lines: exit codes, the
// options that choose the driver and the device, the channels and the output
// format, and the telling of failures.
#pragma once

#include "csv_format.h"
#include "driver_loader.h"
#include "log_schema.h"
#include "parse_command_line.h"
#include "print_text.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr int ExitOk = 0;

// text for people, csv, json lines: the formats of the logs, and of one reading.
using OutputFormat = LogFormat;

// What the help of a command says, besides its options.
struct CommandHelp {
    const char* name;
    const char* summary;     // its line in the list of commands
    const char* description; // what it does, at the top of its help
    const char* notes;       // after the options; may be empty
    const char* exitStatus;  // "0 when ..., 1 when ..., 2 for a usage error"
    std::vector<const char*> examples;
};

// Adds the command to acidcom with its help.
CLI::App* AddCommand(CLI::App& acidcom, const CommandHelp& help);

// -p/--port, -l/--library and -d/--device, into choice.
void AddDriverOptions(CLI::App& command, DriverChoice& choice);

// The same for a command that reads one meter or two: --port takes "1,2" as
// well, for the meters of COM1 and COM2, and --device is given once per port,
// in the order of --port. One choice per meter, in that order.
void AddMetersOptions(CLI::App& command, std::vector<DriverChoice>& choices);

// -c/--channel: a list such as "ph,mv,t" or "0,2", into channels in the order
// given, each once.
void AddChannelOption(CLI::App& command, std::vector<int>& channels);

// -f/--format: text, csv or json; description names the default and what
// each gives.
void AddFormatOption(CLI::App& command, OutputFormat& format, const std::string& description);

// --csv-locale: point (',' and 7.02) or comma (';' and 7,02), into locale.
void AddCsvLocaleOption(CLI::App& command, CsvLocale& locale);

// Tells a failure of a command on stderr and returns ExitFailure.
int Failure(const std::string& command, const std::string& message);

// Loads the driver of the choice, runs work with it and unloads it: the
// status of work, or after a message on stderr the status of a driver that
// could not be loaded (ExitUsage when the library contradicts --port, else
// ExitFailure).
int WithDriver(const std::string& command, const DriverChoice& choice, const std::function<int(const Driver&)>& work,
               DriverUse use = DriverUse::Library);

// The same with the drivers of several choices, all loaded before work runs.
int WithDrivers(const std::string& command, const std::vector<DriverChoice>& choices,
                const std::function<int(const std::vector<const Driver*>&)>& work, DriverUse use = DriverUse::Library);
