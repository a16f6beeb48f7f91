// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "device_map.h"
#include "device_url.h"
#include "log_schema.h"

#include "help_formatter.h"
#include "option_checks.h"
#include "platform_texts.h"

#include <fmt/core.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The channels of a list such as "ph,mv,t", "0,2" or "celsius", each once;
// nothing when a word is no channel.
std::optional<std::vector<int>> ParseChannels(std::string_view text) {
    std::vector<int> channels;
    // The bound includes start == size, so an empty list, or the end after a trailing comma, is
    // still looked up as a word instead of being skipped: "ph," looks up "ph", then "" at 3. When
    // no comma is left, min turns npos into the size, and the next start lies past it and ends the
    // loop.
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const int channel = ChannelOfWord(text.substr(start, comma - start));
        if (channel < 0)
            return std::nullopt;
        // Channel numbers are compared, not words, so "ph,mv,0" gives 0, 1: the first mention sets
        // the place.
        if (std::find(channels.begin(), channels.end(), channel) == channels.end())
            channels.push_back(channel);
        start = comma + 1;
    }
    return channels;
}

// PortHelp and DeviceHelp also open the longer texts in AddMetersOptions, which go on with a
// semicolon, so neither ends in a full stop.
constexpr const char* PortHelp =
    "load the driver of COM N, 1 or 2 (default: 2), " ACIDCOM_DRIVER_FILES ": " ACIDCOM_DRIVER_SEARCH;
constexpr const char* LibraryHelp =
    "load the driver library at PATH instead; its port is the one its file name or its title names";
constexpr const char* DeviceHelp =
    "point the driver's port at PATH for this run, as ACIDCOM_COMn does: " ACIDCOM_DEVICE_FORMS
    ", or a device server: socket://HOST:PORT (raw TCP) or rfc2217://HOST:PORT (IPv6 as "
    "[ADDRESS])";

// A device server's name, and a device that the platform would not open
// (on Windows anything but a COM port, which would read the system's own
// port instead), are checked when the command line is read, so that a typo
// is named before any reading.
CLI::Validator DeviceCheck() {
    // CLI11 takes an empty string as acceptance and other text as the error to show.
    return CLI::Validator(
        [](std::string& value) {
            comm::DeviceUrl url{};
            if (!comm::LooksLikeDeviceUrl(value.c_str()))
                return OpensDeviceNamed(value.c_str()) ? std::string() : value + ": " ACIDCOM_UNUSABLE_DEVICE;
            // Null means that the name parsed; otherwise this is the reason. The parsed url is
            // dropped, as just the verdict counts here.
            const char* refused = comm::ParseDeviceUrl(value.c_str(), url);
            return refused ? fmt::format("{}: {}", value, refused) : std::string();
        },
        "");
}

} // namespace

CLI::App* AddCommand(CLI::App& acidcom, const CommandHelp& help) {
    // The help formatter lists a command by the first line of its description.
    CLI::App* command = acidcom.add_subcommand(help.name, fmt::format("{}\n{}", help.summary, help.description));
    command->footer(HelpFooter(help.notes, help.exitStatus, help.examples));
    return command;
}

// CLI11 holds the fields of choice by reference and writes them while it parses, so choice must
// outlive the parse.
void AddDriverOptions(CLI::App& command, DriverChoice& choice) {
    command.add_option("-p,--port", choice.port, PortHelp)->type_name("N")->transform(OneOf({{"1", "1"}, {"2", "2"}}));
    command.add_option("-l,--library", choice.library, LibraryHelp)->type_name("PATH");
    command.add_option("-d,--device", choice.device, DeviceHelp)
        ->type_name("PATH")
        ->check(NotEmpty("the path of a device"))
        ->check(DeviceCheck());
}

void AddMetersOptions(CLI::App& command, std::vector<DriverChoice>& choices) {
    // Without --port the later callbacks still need an element to fill, and this default choice is
    // it. The callbacks hold choices by reference, so it must live until the command line is
    // parsed.
    choices.assign(1, DriverChoice{});
    // The callbacks run in this order: the ports first, then what each one gets.
    command
        .add_option_function<std::string>(
            "-p,--port",
            [&choices](const std::string& list) {
                // This drops the default choice with whatever was set in it, so a --library or
                // --device stored earlier would be lost.
                choices.clear();
                // Each digit is one port: "2,1" gives choices[0].port = 2 and choices[1].port = 1.
                // Subtracting '0' relies on the check below, which admits just four lists of
                // single digits.
                for (char port : list) {
                    if (port != ',')
                        choices.emplace_back().port = port - '0';
                }
            },
            fmt::format("{}; 1,2 (or 2,1) reads the meters of COM1 and COM2 into one row, their columns named by "
                        "port: com1_ph, ..., com2_ph, ...",
                        PortHelp))
        ->type_name("N")
        ->check(Takes("1, 2 or both: 1,2",
                      [](std::string& list) { return list == "1" || list == "2" || list == "1,2" || list == "2,1"; }));
    command
        .add_option_function<std::string>(
            "-l,--library",
            [&choices](const std::string& library) {
                // The number of ports is settled by now, even when --library stands before --port
                // on the command line.
                if (choices.size() > 1)
                    throw CLI::ValidationError("--library", "loads one driver: give it without a second --port");
                choices[0].library = library;
            },
            LibraryHelp)
        ->type_name("PATH");
    command
        .add_option_function<std::vector<std::string>>(
            "-d,--device",
            [&choices](const std::vector<std::string>& devices) {
                // Fewer devices than ports is accepted: with --port 1,2 and one --device,
                // choices[0] gets it and choices[1] keeps its default.
                if (devices.size() > choices.size())
                    throw CLI::ValidationError("--device", fmt::format("is given {} times, for {} port{}: one per "
                                                                       "port, in the order of --port",
                                                                       devices.size(), choices.size(),
                                                                       choices.size() == 1 ? "" : "s"));
                for (size_t i = 0; i < devices.size(); ++i)
                    choices[i].device = devices[i];
            },
            DeviceHelp + std::string("; with two ports, once for each, in the order of --port"))
        ->type_name("PATH")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(NotEmpty("the path of a device"))
        ->check(DeviceCheck());
}

void AddChannelOption(CLI::App& command, std::vector<int>& channels) {
    // The callback dereferences the optional without a test because CLI11 runs the check, which
    // parses the same list, before it. When the option is not given, channels keeps what the
    // caller put there.
    command
        .add_option_function<std::string>(
            "-c,--channel", [&channels](const std::string& list) { channels = *ParseChannels(list); },
            "the channels to read, in this order, separated by commas: ph, mv, t (or 0, 1, 2); default: ph,mv,t")
        ->type_name("LIST")
        ->check(Takes("ph, mv, t or 0, 1, 2, separated by commas",
                      [](std::string& list) { return ParseChannels(list).has_value(); }));
}

void AddFormatOption(CLI::App& command, OutputFormat& format, const std::string& description) {
    // The words are turned into numbers that CLI11 converts to the enum, so "0", "1" and "2" must
    // stay the values of text, csv and json in OutputFormat. --csv-locale relies on CsvLocale in
    // the same way.
    command.add_option("-f,--format", format, description)
        ->type_name("FORMAT")
        ->transform(OneOf({{"text", "0"}, {"csv", "1"}, {"json", "2"}}));
}

void AddCsvLocaleOption(CLI::App& command, CsvLocale& locale) {
    command
        .add_option("--csv-locale", locale,
                    "point (default): fields separated by ',', decimal points (7.02); comma: separated by ';', "
                    "decimal commas (7,02), as a spreadsheet in a comma-decimal locale (French, German) opens "
                    "and saves a CSV; 'acidcom plot' and Python's read_log read both")
        ->type_name("LOCALE")
        ->transform(OneOf({{"point", "0"}, {"comma", "1"}}));
}

int Failure(const std::string& command, const std::string& message) {
    Print(stderr, "{}: {}\n", command, message);
    return ExitFailure;
}

int WithDriver(const std::string& command, const DriverChoice& choice, const std::function<int(const Driver&)>& work,
               DriverUse use) {
    // One choice goes in, and work is called after a successful load, so drivers[0] is the driver
    // of that choice. Capturing work by reference is enough, as WithDrivers calls it before
    // returning.
    return WithDrivers(
        command, {choice}, [&work](const std::vector<const Driver*>& drivers) { return work(*drivers[0]); }, use);
}

int WithDrivers(const std::string& command, const std::vector<DriverChoice>& choices,
                const std::function<int(const std::vector<const Driver*>&)>& work, DriverUse use) {
    std::vector<Driver> drivers;
    std::string error;
    const LoadStatus loaded = LoadDrivers(choices, use, drivers, error);
    std::vector<const Driver*> meters;
    // The pointers are taken once LoadDrivers has finished with the vector: adding a driver later
    // could move the elements and leave them dangling.
    for (const Driver& driver : drivers)
        meters.push_back(&driver);
    const int status = loaded == LoadStatus::Loaded         ? work(meters)
                       : loaded == LoadStatus::Contradicted ? UsageError(command, error)
                                                            : Failure(command, error);
    // This runs after a failed load too, for the drivers that are in the vector by then. The
    // pointers given to work are of no use from here on, so work must not keep them.
    for (Driver& driver : drivers)
        UnloadDriver(driver);
    return status;
}
