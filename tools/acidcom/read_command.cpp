/*
 * Takes one reading of the chosen channels, prints it on stdout and explains a missing value on
 * stderr. SetUpRead binds the options and hands the loaded drivers' columns to ReadChannels, or to
 * ReadStableChannels when settling is on. ReadChannels keeps what it learned about a column whose
 * reading timed out, so that ReportNoValue can use that look in place of a new one. The reading is
 * written before the explanation.
 */
#include "read_command.h"

#include "commands.h"
#include "companion_hint.h"
#include "csv_format.h"
#include "jsonl_format.h"
#include "log_columns.h"
#include "no_value.h"
#include "output_format.h"
#include "platform_texts.h"
#include "settle_options.h"
#include "stable_read.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <fmt/core.h>

// A const at namespace scope is private to its source file unless declared extern first, so the
// other users of this list depend on the header's declaration being included above.
const std::vector<int> AllChannels = {0, 1, 2};

namespace {

// What acidcom adds to the plain reason of a cause: the commands and options
// that help there. {} is the port.
struct Remedy {
    NoValueCause cause;
    const char* text;
};
// The {} in a text is filled with the hint's port: for port 1, "points COM{} at one" reads "points
// COM1 at one". A text without {} just leaves the port unused.
constexpr Remedy Remedies[] = {
    {NoValueCause::Missing, ACIDCOM_MISSING_REMEDY},
    {NoValueCause::BusyHolderUnseen, ACIDCOM_UNSEEN_HOLDER_REMEDY},
};

// The reason of the hint, and acidcom's remedy after it.
std::string HintText(const NoValueHint& hint) {
    for (const Remedy& remedy : Remedies) {
        if (remedy.cause == hint.cause)
            return hint.text + fmt::format(fmt::runtime(remedy.text), hint.port);
    }
    // A cause without an entry in the table gets the plain reason alone.
    return hint.text;
}

} // namespace

// Whether ports are named depends on all columns, not only on those of meter: one driver gives
// "pH, mV", two give "COM1 pH, COM1 mV" even when meter limits the list to the first. With no
// columns, any_of never calls the lambda, so columns[0] is not touched.
std::string NoValueLines(const std::vector<Column>& columns, const Sample& sample, const std::string& command,
                         const NoValueHint& hint, const Driver* meter) {
    // Beside another meter, a column is named by its port too.
    const bool meters = std::any_of(columns.begin(), columns.end(),
                                    [&](const Column& column) { return column.driver != columns[0].driver; });
    std::string names;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!HasValue(sample.values[i]) && (meter == nullptr || columns[i].driver == meter))
            names += (names.empty() ? "" : ", ") +
                     (meters ? fmt::format("COM{} {}", columns[i].driver->port, columns[i].name) : columns[i].name);
    }
    return fmt::format("{}: no value for {}: {}\n", command, names, HintText(hint));
}

// Only the first column without a value is looked into, and its hint stands for all the columns
// that the line names. With every value present nothing is printed and the result is false.
bool ReportNoValue(const std::vector<Column>& columns, const Sample& sample, const std::string& command, bool askMeter,
                   const std::optional<NoValueHint>& looked) {
    const int first = FirstMissing(sample);
    if (first < 0)
        return false;
    const auto index = static_cast<size_t>(first);
    // A look taken earlier is used as it is; ExplainColumn runs only without one.
    const NoValueHint hint =
        looked ? *looked
               : ExplainColumn(columns[index], sample.readings[index], sample.ms[index], sample.ms.back(), askMeter);
    PrintText(stderr, NoValueLines(columns, sample, command, hint));
    return hint.late;
}

// CSV and JSON go through the row form of a log, while text is made straight from the sample. CSV
// carries its header row each time, so the output is a complete table of one row.
std::string ReadingText(const std::vector<Column>& columns, const Sample& sample, OutputFormat format) {
    const LogRow row = LogRowOf(sample, false);
    switch (format) {
    case OutputFormat::Csv:
        return WriteCsvHeader(ColumnKeys(columns)) + WriteCsvRow(row);
    case OutputFormat::Json:
        return WriteJsonRow(ColumnKeys(columns), row) + "\n";
    case OutputFormat::Text:
        break;
    }
    return TextBlock(columns, sample);
}

// Fails as soon as one column has no value, although the other values have been printed by then.
// When stdout cannot be written, it returns at once, without the hint.
int ReadChannels(const std::vector<Column>& columns, OutputFormat format, const std::string& command) {
    LateReplies replies;
    // The pause after a reading that ran out of time goes into the look that
    // the hint would take after it anyway.
    std::map<const Column*, NoValueHint> looks;
    // The looks are keyed by the address of the column. That works because columns does not change
    // during the call and the callback is expected to get its elements by reference; with copies,
    // the search below would find nothing.
    Sample sample = TakeSample(
        columns, replies, [&looks](const Column& column, const acidcom_reading& reading, long long readingMs) {
            // The hint is stored before its silent flag is returned; true tells TakeSample that
            // the meter is silent, so that it stops asking for the remaining channels.
            const NoValueHint& hint = looks[&column] = WatchColumnAfterTimeout(column, reading, readingMs);
            return hint.silent;
        });
    // Out before the hint, so that the two come in this order on a terminal.
    if (!WriteOutput(ReadingText(columns, sample, format)))
        return ExitFailure;
    const int first = FirstMissing(sample);
    if (first < 0)
        return ExitOk;
    // A column can lack a value without having timed out, and then no look is stored: nullopt
    // makes ReportNoValue take one now.
    const auto look = looks.find(&columns[static_cast<size_t>(first)]);
    ReportNoValue(columns, sample, command, true,
                  look == looks.end() ? std::nullopt : std::optional<NoValueHint>(look->second));
    return ExitFailure;
}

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
    // The options must outlive this function, since parsing and the run come later; the lambda
    // shares their ownership. The channels start as a copy of AllChannels, so an option can change
    // them without touching the list.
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
                        // The columns are built here because they refer to the drivers, which
                        // exist only once WithDrivers has loaded them.
                        const std::vector<Column> columns = LogColumns(drivers, options->channels);
                        return options->settle.on
                                   ? ReadStableChannels(columns, options->format, options->settle, "acidcom read")
                                   : ReadChannels(columns, options->format, "acidcom read");
                    },
                    DriverUse::Readings);
            }};
}
