/*
 * Parses the command line of `acidcom info`, loads the chosen driver and prints what it tells
 * about itself, without asking the meter for a reading. RunInfo collects the driver options in a
 * DriverChoice, checks them as a whole, and only then loads. PrintInfo works from the loaded
 * Driver alone, so the driver has to stay loaded until it returns. Help ends the run before any
 * driver is touched.
 */
#include "command_line.h"
#include "commands.h"
#include "device_map.h"
#include "text_encoding.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

constexpr size_t HelpColumn = 23; // where the descriptions of the options start

const char InfoHelp[] = "Usage: acidcom info [OPTIONS]\n"
                        "Load the driver and describe it: its title (TITRE) and description (DETAIL),\n"
                        "the names of its channels, the signatures of its function directory with the\n"
                        "function each leads to, and the device map in force (which device each of\n"
                        "COM1 to COM4 opens). Makes no reading.\n"
                        "\n"
                        "Options:\n";
// Starts with the row of --help because the rows of the driver options are printed between the two
// texts. That row is spaced by hand to column 23, so it has to change together with HelpColumn.
const char InfoHelpEnd[] = "  -h, --help           show this help and exit\n"
                           "\n"
                           "The device map: COMn opens the path in the environment variable ACIDCOM_COMn\n"
                           "when it is set, else /dev/ttyS0 to /dev/ttyS3; --device sets it for one run.\n"
                           "Each port shows where its device comes from: --device, ACIDCOM_COMn or the\n"
                           "default.\n"
                           "\n"
                           "Exit status: 0 when the driver was loaded, 1 when not, 2 for a usage error.\n"
                           "\n"
                           "Example:\n"
                           "  acidcom info --port 1\n";

// The exported name that an address of the directory leads to, or the address.
std::string EntryName(void* entry) {
    // dladdr gives the nearest symbol at or below the address. Without the comparison with
    // dli_saddr, a function that is not exported would be shown under the name of its neighbour.
    Dl_info symbol{};
    if (entry != nullptr && dladdr(entry, &symbol) != 0 && symbol.dli_sname != nullptr && symbol.dli_saddr == entry)
        return symbol.dli_sname;
    char text[32];
    std::snprintf(text, sizeof text, "%p", entry);
    return text;
}

// A driver that lacks the function, or a function that returns null, gives an empty name, so the
// caller can print the result as it is.
std::string NameOf(const char* (*name)(int16_t), int channel) {
    const char* text = name ? name(static_cast<int16_t>(channel)) : nullptr;
    return text ? Cp1252ToUtf8(text) : std::string();
}

void PrintInfo(const Driver& driver) {
    std::printf("Library      %s\n", driver.path.c_str());
    std::printf("Title        %s\n", TitleOf(driver).c_str());
    std::printf("Description  %s\n", DescriptionOf(driver).c_str());
    // The temporary string lives until the whole printf call is done, so its c_str() stays valid
    // while it is printed. Port 0 means that the driver names no port.
    std::printf("Port         %s\n", driver.port ? ("COM" + std::to_string(driver.port)).c_str() : "not named");
    std::printf("Channels     ");
    for (int channel = 0; channel <= 2; ++channel)
        std::printf("%s%d %s (EA: %s)", channel ? ", " : "", channel, NameOf(driver.nead, channel).c_str(),
                    NameOf(driver.nea, channel).c_str());
    std::printf("\n\nFunction directory, %d entries:\n", DirectorySize(driver));
    for (int i = 0; i < DirectorySize(driver); ++i)
        std::printf("  %2d  %-36s %s\n", i + 1, driver.directory[i].Signature,
                    EntryName(driver.directory[i].Entry).c_str());
    std::printf("\nDevice map:\n");
    for (int port = FirstPort; port <= LastPort; ++port) {
        const std::string source = DeviceSource(driver, port);
        const std::string from = source.empty() ? "default" : "from " + source;
        std::printf("  %s COM%d  %-24s %s\n", port == driver.port ? "*" : " ", port, DeviceOfPort(port).c_str(),
                    from.c_str());
    }
    if (driver.port != 0)
        std::printf("  (* the port of this driver)\n");
}

} // namespace

int RunInfo(int argc, char** argv) {
    const std::string command = argv[0];
    const std::vector<option> options =
        JoinOptions({{{"help", no_argument, nullptr, 'h'}}, {std::begin(DriverOptions), std::end(DriverOptions)}});
    const std::string letters = std::string("h") + DriverOptionLetters;
    DriverChoice choice;
    int letter;
    while ((letter = getopt_long(argc, argv, letters.c_str(), options.data(), nullptr)) != -1) {
        std::string error;
        // True means that the letter belongs to the driver options, even when its value is bad;
        // error then holds the reason.
        if (TakeDriverOption(letter, optarg, choice, error)) {
            if (!error.empty())
                return UsageError(command, error);
            continue;
        }
        // getopt_long returns '?' for an unknown option or a missing argument, so whatever is left
        // here except 'h' is a usage error.
        if (letter != 'h')
            return BadOption(command);
        std::printf("%s%s%s", InfoHelp, DriverOptionsHelp(HelpColumn).c_str(), InfoHelpEnd);
        return ExitOk;
    }
    if (const std::string problem = CheckDriverCommandLine(argc, argv, choice); !problem.empty())
        return UsageError(command, problem);
    Driver driver;
    // LoadForCommand's status becomes the exit status; UnloadDriver is reached only after a load
    // that succeeded.
    if (const int status = LoadForCommand(command, choice, driver); status != ExitOk)
        return status;
    PrintInfo(driver);
    UnloadDriver(driver);
    return ExitOk;
}
