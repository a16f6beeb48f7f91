// SPDX-License-Identifier: MIT
// acidcom: reads, logs and describes a pH meter through its driver library,
// loaded as a measurement host program loads it.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "help_formatter.h"
#include "manual_page.h"
#include "option_checks.h"
#include "platform_texts.h"

#include <fmt/core.h>

namespace {

// The line of acidcom in the manual's index, and the start of its description.
constexpr const char* Summary = "Read, log and plot a PHM210 pH meter through its driver library";

// The other forms of the usage, then what acidcom does.
constexpr const char* DescriptionForm = "       acidcom help [COMMAND]\n"
                                        "       acidcom --help | --version\n"
                                        "{} (" ACIDCOM_DRIVER_FILES ", for COM1 or COM2).";

constexpr const char* HelpNotes =
    "'acidcom help COMMAND' (or 'acidcom COMMAND --help') tells more about each. Options that choose the driver and "
    "its device (--port, --library, --device) work with read, log, watch, info and titrate. Every option comes after "
    "its command; given twice, an option keeps its last value. --help and --version take no argument after them, "
    "and 'acidcom help' one command at most.\n\n"
    "acidcom loads the driver library as a measurement host program does, through its function directory "
    "(DLLFUNCTIONDIRECTORY). The meter has three channels: pH, the electrode potential in mV and the temperature "
    "in \xC2\xB0"
    "C. A channel that gives no value (the driver's -777) shows \"no value\". The driver waits 1 s for each reply; it "
    "never takes a reply that comes later for the answer to the next query, and gives no value rather than another "
    "channel's. The names that the driver gives in Windows-1252 are shown in UTF-8.\n\n"
    "To say why a channel gave no value, acidcom looks at the device: it is missing, it may not be "
    "opened" ACIDCOM_DENIED_DETAIL ", another program holds it" ACIDCOM_HOLDER_DETAIL ", or the meter is silent or answers later than the driver waits. To tell these apart it watches the line, a late "
    "reply to the driver's own query included: for 1 s after a reading that waited in vain, else it sends the meter "
    "the query once more and watches for up to 2 s. Through a device server it says whether the server refused the "
    "connection, did not take it in time or closed it, or whether the meter behind it is silent.\n\n"
    "--library: the port of such a library is the one that its file name names (ACIDCOM2 drives COM2), else the one "
    "that its title or description names (\"... en Com2:\"); a --port that either contradicts is a usage error. It "
    "is read as a host reads it, through its EAD, which hands over the double alone: its values show in their "
    "shortest form (7, where the meter sent 7.00).\n\n"
    "--device sets ACIDCOM_COMn for the port of the driver before the library is loaded (for a library whose file "
    "name does not tell its port, for every port while it loads, then only for the port that its title names); "
    "messages about the device then name --device as where it comes from. HOST is a name, an IPv4 address or an IPv6 "
    "address in brackets ([::1]); a URL that is not one of these forms is a usage error that says what is wrong with "
    "it.";

constexpr const char* ExitStatus =
    "0 on success: every reading gave a value; 1 when a reading gave no value or the command failed: the driver "
    "could not be loaded, a log, a chart or the output could not be written, a log file is held by another run or "
    "was deleted or replaced while logging, a log file holds data and neither --append nor --force was given; 2 for "
    "a usage error: an unknown command or option, a bad option value, a --port that the library contradicts. The "
    "message on stderr names the option and what it takes, as in \"acidcom log: --count: takes a whole number of 1 "
    "or more, not '0'\", and the line after it names the help to read";

// What the manual page says besides the help of acidcom and its commands.
const std::vector<ManualSection> ManualSections = {
    {"ENVIRONMENT",
     {{"ACIDCOM_COM1 to ACIDCOM_COM4",
       "The device that the driver opens for COM1 to COM4: " ACIDCOM_DEVICE_FORMS ", or a device server's URL "
       "(socket://HOST:PORT, rfc2217://HOST:PORT) as for --device. When a variable is unset or empty, COM1 to COM4 "
       "open " ACIDCOM_DEFAULT_DEVICES ". --device sets the variable of the driver's port for one run."},
      {"ACIDCOM_SYSFS", "On Linux, where 'acidcom ports -v' looks for sysfs (default: /sys), for tests on a tree of "
                        "their own."}}},
    {"FILES",
     {
         {ACIDCOM_DRIVER_FILES,
          "The driver libraries, for a meter on COM1 and on COM2, found " ACIDCOM_DRIVER_SEARCH "."},
         {"acidcom.h",
          "The header that declares the functions of the driver libraries, for host programs in C or C++."},
     }},
    {"SEE ALSO", {{"", "dlopen(3), termios(3), flock(2)"}}},
};

// `acidcom help [COMMAND]`: the help of acidcom or of one of its commands;
// `acidcom help --roff`: the manual page, which the build writes and installs.
Command SetUpHelp(CLI::App& acidcom) {
    CLI::App* help = acidcom.add_subcommand("help", "the help of acidcom or of COMMAND")->group("");
    auto command = std::make_shared<std::string>();
    auto roff = std::make_shared<bool>(false);
    std::vector<std::pair<std::string, std::string>> names;
    for (const CLI::App* each : acidcom.get_subcommands({}))
        names.emplace_back(each->get_name(), each->get_name());
    CLI::Option* described = help->add_option("COMMAND", *command, "the command to describe")->transform(OneOf(names));
    help->add_flag("--roff", *roff, "write the manual page of acidcom (roff, as man reads it) instead")
        ->excludes(described);
    return {help, [&acidcom, command, roff] {
                // acidcom.help() would describe the command chosen, which is help itself.
                Print(stdout, "{}",
                      *roff ? ManualPage(acidcom, Summary, ACIDCOM_VERSION, ManualSections)
                      : command->empty()
                          ? acidcom.get_formatter()->make_help(&acidcom, "acidcom", CLI::AppFormatMode::Normal)
                          : acidcom.get_subcommand(*command)->help("acidcom"));
                return ExitOk;
            }};
}

} // namespace

int main(int argc, char** argv) {
    OpenMissingStandardStreams();
    CLI::App acidcom(fmt::format(DescriptionForm, Summary), "acidcom");
    SetUpTool(acidcom);
    // One command at a time: after `help`, a command's name is the one to describe.
    acidcom.require_subcommand(0, 1);
    acidcom.footer(
        HelpFooter(HelpNotes, ExitStatus,
                   {"acidcom demo", "acidcom ports", "acidcom read --device " ACIDCOM_EXAMPLE_DEVICE,
                    "acidcom watch --device " ACIDCOM_EXAMPLE_DEVICE,
                    "acidcom log --interval 5s --duration 30m -o run.csv" ACIDCOM_THEN "acidcom plot run.csv"}));
    bool version = false;
    acidcom.add_flag("--version", version, "show the version of acidcom and exit");
    const Command commands[] = {SetUpRead(acidcom), SetUpLog(acidcom),  SetUpTitrate(acidcom), SetUpWatch(acidcom),
                                SetUpPlot(acidcom), SetUpInfo(acidcom), SetUpPorts(acidcom),   SetUpSimulate(acidcom),
                                SetUpDemo(acidcom), SetUpHelp(acidcom)};
    if (const auto status = ParseCommandLine(acidcom, argc, argv))
        return FinishOutput(CommandName(ChosenCommand(acidcom)), *status);
    for (const Command& command : commands) {
        if (command.app->parsed())
            return FinishOutput(CommandName(*command.app), command.run());
    }
    if (!version) {
        Print(stderr, "{}", acidcom.help());
        return ExitUsage;
    }
    Print(stdout, "acidcom {}\n", ACIDCOM_VERSION);
    return FinishOutput("acidcom", ExitOk);
}
