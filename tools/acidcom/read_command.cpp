#include "read_command.h"

#include "commands.h"
#include "hints.h"
#include "output_format.h"

#include <cstdio>

const std::vector<int> AllChannels = {0, 1, 2};

namespace {

constexpr size_t HelpColumn = 23; // where the descriptions of the options start

const char ReadHelp[] = "Usage: acidcom read [OPTIONS]\n"
                        "Take one reading of each channel of the pH meter and print it.\n"
                        "\n"
                        "Options:\n"
                        "  -c, --channel LIST   the channels to read, in this order, separated by commas:\n"
                        "                       ph, mv, t (or 0, 1, 2); default: ph,mv,t\n"
                        "  -f, --format FORMAT  text (default), csv (a header row and one row) or\n"
                        "                       json (one object: time and a value or null per channel)\n";
const char ReadHelpEnd[] = "  -h, --help           show this help and exit\n"
                           "\n"
                           "A reading takes up to about a second per channel. A channel that gives no\n"
                           "value shows \"no value\", and acidcom looks at the device to say why on stderr:\n"
                           "missing, no permission, held by another program, or a silent meter.\n"
                           "\n"
                           "Exit status: 0 when every channel gave a value, 1 when one gave none or the\n"
                           "driver could not be loaded, 2 for a usage error.\n"
                           "\n"
                           "Examples:\n"
                           "  acidcom read --device /dev/ttyUSB0\n"
                           "  acidcom read --channel ph --format json\n";

} // namespace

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
    const NoValueHint hint = ExplainNoValue(driver, columns[column].channel, sample.ms[column], askMeter);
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

int RunRead(int argc, char** argv) {
    const std::string command = argv[0];
    const std::vector<option> options = JoinOptions({{
                                                         {"channel", required_argument, nullptr, 'c'},
                                                         {"format", required_argument, nullptr, 'f'},
                                                         {"help", no_argument, nullptr, 'h'},
                                                     },
                                                     {std::begin(DriverOptions), std::end(DriverOptions)}});
    const std::string letters = std::string("c:f:h") + DriverOptionLetters;
    DriverChoice choice;
    std::vector<int> channels = AllChannels;
    OutputFormat format = OutputFormat::Text;
    int letter;
    while ((letter = getopt_long(argc, argv, letters.c_str(), options.data(), nullptr)) != -1) {
        std::string error;
        if (TakeDriverOption(letter, optarg, choice, error)) {
            if (!error.empty())
                return UsageError(command, error);
            continue;
        }
        switch (letter) {
        case 'c':
            if (const std::string problem = TakeChannels(optarg, channels); !problem.empty())
                return UsageError(command, problem);
            break;
        case 'f':
            if (const std::string problem = TakeFormat(optarg, format); !problem.empty())
                return UsageError(command, problem);
            break;
        case 'h':
            std::printf("%s%s%s", ReadHelp, DriverOptionsHelp(HelpColumn).c_str(), ReadHelpEnd);
            return ExitOk;
        default:
            return BadOption(command);
        }
    }
    if (const std::string problem = CheckDriverCommandLine(argc, argv, choice); !problem.empty())
        return UsageError(command, problem);
    Driver driver;
    if (const int status = LoadForCommand(command, choice, driver); status != ExitOk)
        return status;
    const int status = ReadChannels(driver, DescribeChannels(driver, channels), format, command);
    UnloadDriver(driver);
    return status;
}
