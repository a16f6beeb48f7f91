// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "commands.h"
#include "device_map.h"
#include "exported_name.h"
#include "platform_texts.h"
#include "text_encoding.h"

#include <fmt/core.h>

namespace {

// The exported name that an address of the directory leads to, or the address.
std::string EntryName(void* entry) {
    // ExportedName gives an empty string when it has no name for the address; the address itself
    // then fills the column, so a row of the directory table is not left blank.
    const std::string name = ExportedName(entry);
    return name.empty() ? fmt::format("{}", entry) : name;
}

std::string NameOf(decltype(&NEAD) name, int channel) {
    // A null function and a null text both end as an empty string, so PrintInfo can pass the
    // driver's name functions without checking them. The cast fits the channel to the driver's
    // 16-bit parameter; 0 to 2 are the values used here.
    const char* text = name ? name(static_cast<int16_t>(channel)) : nullptr;
    return text ? Cp1252ToUtf8(text) : std::string();
}

int PrintInfo(const Driver& driver) {
    Print(stdout, "Library      {}\nTitle        {}\nDescription  {}\n", driver.path, TitleOf(driver),
          DescriptionOf(driver));
    // A port of 0 means that the driver names none. The "Channels" label ends without a line break
    // because the loop below goes on in the same line.
    Print(stdout, "Port         {}\nChannels     ", driver.port ? fmt::format("COM{}", driver.port) : "not named");
    // Channel 0 counts as false and so gets no separator; a comma goes before 1 and 2.
    for (int channel = 0; channel <= 2; ++channel)
        Print(stdout, "{}{} {} (EA: {})", channel ? ", " : "", channel, NameOf(driver.nead, channel),
              NameOf(driver.nea, channel));
    Print(stdout, "\n\nFunction directory, {} entries:\n", DirectorySize(driver));
    // Entries are numbered from 1 for the reader, so entry 1 is directory[0].
    for (int i = 0; i < DirectorySize(driver); ++i)
        Print(stdout, "  {:2}  {:<36} {}\n", i + 1, driver.directory[i].Signature,
              EntryName(driver.directory[i].Entry));
    Print(stdout, "\nDevice map:\n");
    // The star marks the row whose number equals the driver's port; the legend below the table is
    // printed only when there is a port to mark.
    for (int port = FirstPort; port <= LastPort; ++port) {
        const std::string source = DeviceSource(driver, port);
        Print(stdout, "  {} COM{}  {:<24} {}\n", port == driver.port ? "*" : " ", port, Printable(DeviceOfPort(port)),
              source.empty() ? "default" : "from " + source);
    }
    if (driver.port != 0)
        Print(stdout, "  (* the port of this driver)\n");
    // A second pass over the same ports, so that the lines about ignored variables follow the
    // table instead of breaking it up. An empty text means that the port has nothing to tell.
    for (int port = FirstPort; port <= LastPort; ++port) {
        if (const std::string ignored = IgnoredDeviceVariable(port); !ignored.empty())
            Print(stdout, "  {}\n", ignored);
    }
    return ExitOk;
}

const CommandHelp Help{
    .name = "info",
    .summary = "the driver's title, description, directory and device map",
    .description = "Load the driver and describe it: its title (TITRE) and description (DETAIL), the names of its "
                   "channels, the signatures of its function directory with the function each leads to, and the device "
                   "map in force (which device each of COM1 to COM4 opens). Makes no reading.",
    .notes = "The device map: COMn opens the path in the environment variable ACIDCOM_COMn when it is set, else "
             ACIDCOM_DEFAULT_DEVICES "; --device sets it for one run. Each port shows where its device comes from: "
             "--device, ACIDCOM_COMn or the default.",
    .exitStatus = "0 when the driver was loaded, 1 when not, 2 for a usage error",
    .examples = {"acidcom info --port 1"},
};

} // namespace

Command SetUpInfo(CLI::App& acidcom) {
    // The options are bound to this object now but filled only when the command line is parsed,
    // after this function has returned. The lambda's copy of the shared pointer keeps it alive
    // until the command runs.
    auto choice = std::make_shared<DriverChoice>();
    CLI::App* info = AddCommand(acidcom, Help);
    AddDriverOptions(*info, *choice);
    return {info, [choice] { return WithDriver("acidcom info", *choice, PrintInfo); }};
}
