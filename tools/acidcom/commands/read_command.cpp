// SPDX-License-Identifier: MIT
// `acidcom read`: one reading of each channel, or one settled reading.
#include "commands.h"
#include "log_columns.h"
#include "platform_texts.h"
#include "reading_output.h"
#include "settle_options.h"
#include "stable_read.h"

namespace {

// The degree sign is written as its two UTF-8 bytes, and the literal is closed before the "C": C
// is a hex digit, so "\xB0C" in one literal would be read as a single, too large escape.
// ACIDCOM_EXAMPLE_DEVICE must be a string literal, as it is joined to its neighbour at compile
// time.
const CommandHelp Help{
    .name = "read",
    .summary = "one reading of each channel (pH, mV, \xC2\xB0"
               "C)",
    .description = "Take one reading of each channel of the pH meter and print it.",
    .notes =
        "A reading takes up to about a second per channel. A channel that gives no value shows \"no value\", and "
        "acidcom looks at the device to say why on stderr: missing, no permission, held by another program, or a "
        "silent or late meter. After a reading that ran out of time, acidcom watches the line for about a second (one "
        "time limit of the driver) before the next query, so that a late reply dies there rather than in the "
        "next reading; when nothing at all came, the meter is silent and acidcom stops asking it: the other "
        "channels show no value too, acidcom says why once, and a silent meter costs about two seconds in all. "
        "text shows one line per channel with its unit; csv and json have the columns and keys of a log ('acidcom "
        "help log'), their time UTC, in ISO 8601 with milliseconds and no offset. With --port 1,2 one reading "
        "takes the meters of COM1 and COM2, each name after its port (\"COM1 pH\"; in csv and json com1_ph, ...).\n\n"
        "--stable, given alone, takes the defaults. It reads again and again, every 0.1 s; the window is the least "
        "wait, and its floor of one display step lets a meter that shows whole degrees settle while it flickers "
        "between two. It then prints the settled reading (the regression line's value at the last reading, to the "
        "meter's step) and how long it took (on stderr for csv and json). A window longer than --stable-timeout is "
        "refused; a reading without value restarts the window. While it waits, a live line on stderr shows each value "
        "and its drift (on a terminal; a plain line a second otherwise).",
    .exitStatus = "0 when every channel gave a value, 1 when one gave none or the driver could not be loaded, 2 for a "
                  "usage error",
    .examples = {"acidcom read --device " ACIDCOM_EXAMPLE_DEVICE, "acidcom read --channel ph --format json"},
};

} // namespace

Command SetUpRead(CLI::App& acidcom) {
    CLI::App* read = AddCommand(acidcom, Help);
    struct Options {
        std::vector<DriverChoice> choices;
        // A copy of the shared list, so that the channel option can change it for this command
        // alone.
        std::vector<int> channels = AllChannels;
        OutputFormat format = OutputFormat::Text;
        SettleSettings settle;
    };
    // The options are filled in while the command line is parsed and read later, when the command
    // runs, and by then this function has returned. The heap object gives the option bindings a
    // fixed address, and the copy of the pointer in the callback below keeps it alive. As a local,
    // Options would leave both with dangling references.
    auto options = std::make_shared<Options>();
    AddChannelOption(*read, options->channels);
    AddFormatOption(*read, options->format,
                    "text (default), csv (a header row and one row) or json (one object: time and a value or null "
                    "per channel)");
    AddMetersOptions(*read, options->choices);
    AddSettleOptions(*read, options->settle);
    // Runs after parsing. The inner lambda may capture by reference because options lives in the
    // outer one, which is still running while WithDrivers works.
    return {read, [options] {
                return WithDrivers(
                    "acidcom read", options->choices,
                    [&](const std::vector<const Driver*>& drivers) {
                        // The columns need the loaded drivers, so they can only be made here and
                        // not during the set-up. With --port 1,2 there are two drivers, and both
                        // give their columns to the same reading.
                        const std::vector<Column> columns = LogColumns(drivers, options->channels);
                        // settle.on is set by the callback of --stable alone; --stable-timeout
                        // without it changes nothing here, and a plain reading is taken.
                        return options->settle.on
                                   ? ReadStableChannels(columns, options->format, options->settle, "acidcom read")
                                   : ReadChannels(columns, options->format, "acidcom read");
                    },
                    DriverUse::Readings);
            }};
}
