#include "read_command.h"

#include "commands.h"
#include "hints.h"
#include "output_format.h"

#include <cstdio>

const std::vector<int> AllChannels = {0, 1, 2};

void ReportNoValue(const Driver& driver, const std::vector<Column>& columns, const Sample& sample,
                   const std::string& command, bool askMeter) {
    const int first = FirstMissing(sample);
    if (first < 0)
        return;
    std::string names;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!HasValue(sample.values[i]))
            names += (names.empty() ? "" : ", ") + columns[i].name;
    }
    const size_t column = static_cast<size_t>(first);
    const NoValueHint hint =
        ExplainNoValue(driver, columns[column].channel, sample.ms[column], sample.ms.back(), askMeter);
    std::fprintf(stderr, "%s: no value for %s: %s\n", command.c_str(), names.c_str(), hint.text.c_str());
    if (hint.late)
        std::fprintf(stderr,
                     "%s: warning: a late reply is read by the query after it, so a value may belong to the "
                     "channel read before it\n",
                     command.c_str());
}

int ReadChannels(const Driver& driver, const std::vector<Column>& columns, OutputFormat format,
                 const std::string& command) {
    const Sample sample = TakeSample(driver, columns);
    std::string text;
    switch (format) {
    case OutputFormat::Text:
        text = TextBlock(columns, sample);
        break;
    case OutputFormat::Csv:
        text = CsvHeader(columns) + CsvRow(sample);
        break;
    case OutputFormat::Json:
        text = JsonObject(columns, sample) + "\n";
        break;
    }
    // Out before the hint, so that the two come in this order on a terminal.
    if (!WriteOutput(text))
        return ExitFailure;
    if (FirstMissing(sample) < 0)
        return ExitOk;
    ReportNoValue(driver, columns, sample, command, true);
    return ExitFailure;
}

namespace {

const CommandHelp Help{
    .name = "read",
    .summary = "one reading of each channel (pH, mV, \xC2\xB0"
               "C)",
    .description = "Take one reading of each channel of the pH meter and print it.",
    .notes = "A reading takes up to about a second per channel. A channel that gives no value shows \"no value\", and "
             "acidcom looks at the device to say why on stderr: missing, no permission, held by another program, or a "
             "silent meter.",
    .exitStatus = "0 when every channel gave a value, 1 when one gave none or the driver could not be loaded, 2 for a "
                  "usage error",
    .examples = {"acidcom read --device /dev/ttyUSB0", "acidcom read --channel ph --format json"},
};

} // namespace

Command SetUpRead(CLI::App& acidcom) {
    CLI::App* read = AddCommand(acidcom, Help);
    struct Options {
        DriverChoice choice;
        std::vector<int> channels = AllChannels;
        OutputFormat format = OutputFormat::Text;
    };
    auto options = std::make_shared<Options>();
    AddChannelOption(*read, options->channels);
    AddFormatOption(*read, options->format,
                    "text (default), csv (a header row and one row) or json (one object: time and a value or null "
                    "per channel)");
    AddDriverOptions(*read, options->choice);
    return {read, [options] {
                return WithDriver("acidcom read", options->choice, [&](const Driver& driver) {
                    return ReadChannels(driver, DescribeChannels(driver, options->channels), options->format,
                                        "acidcom read");
                });
            }};
}
