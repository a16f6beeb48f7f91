// SPDX-License-Identifier: MIT
// acidcom: reads, logs and describes a pH meter through its driver library,
// loaded as a measurement host program loads it.
#include "acidcom_help.h"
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

// The notes and the exit status of acidcom's help, from acidcom_help.txt.
std::string HelpNotes() {
    return fmt::format(fmt::runtime(HelpNotesText), fmt::arg("denied_detail", ACIDCOM_DENIED_DETAIL),
                       fmt::arg("holder_detail", ACIDCOM_HOLDER_DETAIL));
}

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
        HelpFooter(HelpNotes(), ExitStatusText,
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
