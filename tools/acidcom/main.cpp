// acidcom: reads, logs and describes a pH meter through its driver library,
// loaded as a measurement host program loads it.
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "option_checks.h"
#include "platform_texts.h"

#include <fmt/core.h>

namespace {

constexpr const char* Description =
    "       acidcom help [COMMAND]\n"
    "       acidcom --help | --version\n"
    "Read, log and plot a PHM210 pH meter through its driver library (" ACIDCOM_DRIVER_FILES ", for COM1 or COM2).";

constexpr const char* Footer =
    "'acidcom help COMMAND' (or 'acidcom COMMAND --help') tells more about each. Options that choose the driver and "
    "its device (--port, --library, --device) work with read, log, watch, info and titrate.\n"
    "\n"
    "Exit status: 0 on success, 1 when a reading gave no value or the command failed, 2 for a usage error.\n"
    "\n"
    "Examples:\n" ACIDCOM_DEMO_EXAMPLE "  acidcom ports\n"
    "  acidcom read --device " ACIDCOM_EXAMPLE_DEVICE "\n"
    "  acidcom watch --device " ACIDCOM_EXAMPLE_DEVICE "\n"
    "  acidcom log --interval 5s --duration 30m -o run.csv && acidcom plot run.csv";

// `acidcom help [COMMAND]`: the help of acidcom or of one of its commands.
Command SetUpHelp(CLI::App& acidcom) {
    CLI::App* help = acidcom.add_subcommand("help", "the help of acidcom or of COMMAND")->group("");
    auto command = std::make_shared<std::string>();
    std::vector<std::pair<std::string, std::string>> names;
    for (const CLI::App* each : acidcom.get_subcommands({}))
        names.emplace_back(each->get_name(), each->get_name());
    help->add_option("COMMAND", *command, "the command to describe")->transform(OneOf(names));
    return {help, [&acidcom, command] {
                Print(stdout, "{}",
                      command->empty() ? acidcom.help() : acidcom.get_subcommand(*command)->help("acidcom"));
                return ExitOk;
            }};
}

} // namespace

int main(int argc, char** argv) {
    OpenMissingStandardStreams();
    CLI::App acidcom(Description, "acidcom");
    SetUpTool(acidcom);
    // One command at a time: after `help`, a command's name is the one to describe.
    acidcom.require_subcommand(0, 1);
    acidcom.footer(Footer);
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
