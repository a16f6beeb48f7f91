// acidcom: reads, logs and describes a pH meter through its driver library,
// loaded as a measurement host program loads it.
#include "command_line.h"
#include "commands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* summary;
};

const Command Commands[] = {
    {"read", RunRead,
     "one reading of each channel (pH, mV, \xC2\xB0"
     "C)"},
    {"log", RunLog, "readings at an interval, to CSV with a metadata header"},
    {"plot", RunPlot, "draw a CSV log as an SVG line chart"},
    {"info", RunInfo, "the driver's title, description, directory and device map"},
    {"ports", RunPorts, "the serial devices of this machine and whether each opens"},
    {"simulate", RunSimulate, "run a simulated meter on a pseudo-terminal"},
    {"demo", RunDemo, "read and log a simulated meter through ACIDCOM2.so"},
};

void PrintHelp(std::FILE* out) {
    std::fprintf(out, "Usage: acidcom COMMAND [OPTIONS]\n"
                      "       acidcom help [COMMAND]\n"
                      "       acidcom --help | --version\n"
                      "Read, log and plot a PHM210 pH meter through its driver library\n"
                      "(ACIDCOM2.so for COM2, ACIDCOM1.so for COM1).\n"
                      "\n"
                      "Commands:\n");
    for (const Command& command : Commands)
        std::fprintf(out, "  %-9s %s\n", command.name, command.summary);
    std::fprintf(out, "\n"
                      "'acidcom help COMMAND' (or 'acidcom COMMAND --help') tells more about each.\n"
                      "Options that choose the driver and its device (--port, --library, --device)\n"
                      "work with read, log and info.\n"
                      "\n"
                      "Options:\n"
                      "  -h, --help     show this help and exit\n"
                      "      --version  show the version of acidcom and exit\n"
                      "\n"
                      "Exit status: 0 on success, 1 when a reading gave no value or the command\n"
                      "failed, 2 for a usage error.\n"
                      "\n"
                      "Examples:\n"
                      "  acidcom demo\n"
                      "  acidcom ports\n"
                      "  acidcom read --device /dev/ttyUSB0\n"
                      "  acidcom log --interval 5s --duration 30m -o run.csv && acidcom plot run.csv\n");
}

const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

// Runs the command with the arguments after its name; argv[0] becomes
// "acidcom NAME", the name that its messages show.
int Run(const Command& command, std::vector<std::string> arguments) {
    const std::string name = std::string("acidcom ") + command.name;
    arguments.insert(arguments.begin(), name);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return FinishOutput(name, command.run(static_cast<int>(arguments.size()), argv.data()));
}

int UnknownCommand(const std::string& name) {
    if (!name.empty() && name[0] == '-')
        std::fprintf(stderr, "acidcom: unknown option '%s'; options come after a command\n", name.c_str());
    else
        std::fprintf(stderr, "acidcom: unknown command '%s'\n", name.c_str());
    std::fprintf(stderr, "Try 'acidcom --help'.\n");
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintHelp(stderr);
        return ExitUsage;
    }
    const std::string first = argv[1];
    if (first == "-h" || first == "--help" || first == "--version") {
        if (argc > 2)
            return UsageError("acidcom", first + " takes no argument, not '" + argv[2] + "'");
        if (first == "--version")
            std::printf("acidcom %s\n", ACIDCOM_VERSION);
        else
            PrintHelp(stdout);
        return FinishOutput("acidcom", ExitOk);
    }
    if (first == "help") {
        if (argc == 2) {
            PrintHelp(stdout);
            return FinishOutput("acidcom", ExitOk);
        }
        if (argc > 3)
            return UsageError("acidcom", "help takes one command, not also '" + std::string(argv[3]) + "'");
        const Command* command = FindCommand(argv[2]);
        return command ? Run(*command, {"--help"}) : UnknownCommand(argv[2]);
    }
    const Command* command = FindCommand(first);
    if (command == nullptr)
        return UnknownCommand(first);
    return Run(*command, std::vector<std::string>(argv + 2, argv + argc));
}
