#include "read_command.h"

#include "commands.h"
#include "hints.h"
#include "output_format.h"

const std::vector<int> AllChannels = {0, 1, 2};

namespace {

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
                   const std::string& command) {
    std::string names;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!HasValue(sample.values[i]))
            names += (names.empty() ? "" : ", ") + columns[i].name;
    }
    const int first = FirstMissing(sample);
    if (first < 0)
        return;
    std::fprintf(stderr, "%s: no value for %s: %s\n", command.c_str(), names.c_str(),
                 ExplainNoValue(driver, columns[static_cast<size_t>(first)].channel).c_str());
}

int ReadChannels(const Driver& driver, const std::vector<Column>& columns, OutputFormat format,
                 const std::string& command, std::FILE* out) {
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
    std::fputs(text.c_str(), out);
    std::fflush(out);
    if (FirstMissing(sample) < 0)
        return ExitOk;
    ReportNoValue(driver, columns, sample, command);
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
            std::printf("%s%s%s", ReadHelp, DriverOptionsHelp, ReadHelpEnd);
            return ExitOk;
        default:
            return BadOption(command);
        }
    }
    if (const std::string problem = CheckDriverCommandLine(argc, argv, choice); !problem.empty())
        return UsageError(command, problem);
    Driver driver;
    std::string error;
    if (!LoadDriver(choice, driver, error))
        return Failure(command, error);
    const int status = ReadChannels(driver, DescribeChannels(driver, channels), format, command, stdout);
    UnloadDriver(driver);
    return status;
}
