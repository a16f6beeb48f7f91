// SPDX-License-Identifier: MIT
// `acidcom read`: one reading of each channel, or one settled reading.
#include "commands.h"
#include "log_columns.h"
#include "platform_texts.h"
#include "reading_output.h"
#include "settle_options.h"
#include "stable_read.h"

namespace {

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
        "channels show no value too, and a silent meter costs about two seconds in all. The time of csv and json is UTC, in ISO 8601 with "
        "milliseconds and no offset.",
    .exitStatus = "0 when every channel gave a value, 1 when one gave none or the driver could not be loaded, 2 for a "
                  "usage error",
    .examples = {"acidcom read --device " ACIDCOM_EXAMPLE_DEVICE, "acidcom read --channel ph --format json"},
};

} // namespace

Command SetUpRead(CLI::App& acidcom) {
    CLI::App* read = AddCommand(acidcom, Help);
    struct Options {
        std::vector<DriverChoice> choices;
        std::vector<int> channels = AllChannels;
        OutputFormat format = OutputFormat::Text;
        SettleSettings settle;
    };
    auto options = std::make_shared<Options>();
    AddChannelOption(*read, options->channels);
    AddFormatOption(*read, options->format,
                    "text (default), csv (a header row and one row) or json (one object: time and a value or null "
                    "per channel)");
    AddMetersOptions(*read, options->choices);
    AddSettleOptions(*read, options->settle);
    return {read, [options] {
                return WithDrivers(
                    "acidcom read", options->choices,
                    [&](const std::vector<const Driver*>& drivers) {
                        const std::vector<Column> columns = LogColumns(drivers, options->channels);
                        return options->settle.on
                                   ? ReadStableChannels(columns, options->format, options->settle, "acidcom read")
                                   : ReadChannels(columns, options->format, "acidcom read");
                    },
                    DriverUse::Readings);
            }};
}
