#include "log_command.h"

#include "commands.h"
#include "device_map.h"
#include "output_format.h"
#include "read_command.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t HelpColumn = 26; // where the descriptions of the options start

const char LogHelp[] = "Usage: acidcom log [OPTIONS]\n"
                       "Read the pH meter at an interval and write one row per reading, flushed at\n"
                       "once, so that nothing written is lost if the run ends abruptly.\n"
                       "\n"
                       "Options:\n"
                       "  -i, --interval TIME     time between the starts of two rows (default: 1s)\n"
                       "  -n, --count N           stop after N rows\n"
                       "  -t, --duration TIME     start no row later than TIME after the first\n"
                       "                          (without --count or --duration: until Ctrl-C)\n"
                       "  -o, --output FILE       write to FILE instead of standard output; a FILE that\n"
                       "                          holds data already is refused without one of:\n"
                       "      --append            add the rows to FILE: no second header, but a comment\n"
                       "                          line '# restarted: TIME' (a CSV log must have the\n"
                       "                          same columns)\n"
                       "      --force             overwrite FILE\n"
                       "  -c, --channel LIST      the channels to read: ph, mv, t (or 0, 1, 2),\n"
                       "                          separated by commas; default: ph,mv,t\n"
                       "  -f, --format FORMAT     csv (default), text (one line per row) or json\n"
                       "                          (one object per line)\n"
                       "      --title TEXT        title in the CSV header (default: the driver's title)\n"
                       "      --description TEXT  description in the CSV header (default: the driver's)\n";
const char LogHelpEnd[] = "  -h, --help              show this help and exit\n"
                          "\n"
                          "TIME is a number of seconds, or a number with ms, s, m or h: 500ms, 2s, 10m, 1h.\n"
                          "\n"
                          "A CSV log starts with comment lines '# title: ...', '# description: ...',\n"
                          "'# device: ...', '# started: ...' and '# interval: ...', then the header row\n"
                          "'time,pH,mV,\xC2\xB0"
                          "C'; the time column is local time in ISO 8601 with milliseconds\n"
                          "and UTC offset. A reading without value leaves its cell empty. On a terminal,\n"
                          "a progress line on stderr shows the rows, the time elapsed and the last values.\n"
                          "When a reading takes longer than the interval, acidcom says so once, and rows\n"
                          "come further apart.\n"
                          "\n"
                          "Ctrl-C (SIGINT) or SIGTERM ends the log after the row in progress; a second\n"
                          "one ends it at once.\n"
                          "\n"
                          "Exit status: 0 when every reading gave a value, 1 when one gave none or the\n"
                          "log could not be written, 2 for a usage error.\n"
                          "\n"
                          "Examples:\n"
                          "  acidcom log --interval 10s --duration 1h -o titration.csv\n"
                          "  acidcom log --count 5 --channel ph --format text\n"
                          "  acidcom plot titration.csv -o titration.svg\n";

// One line of the comment header: line ends in a text would end the comment.
std::string HeaderLine(const char* key, std::string value) {
    for (char& c : value) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return std::string("# ") + key + ": " + value + "\n";
}

std::string DeviceText(const Driver& driver) {
    if (driver.port == 0)
        return "unknown port (driver " + driver.path + ")";
    return "COM" + std::to_string(driver.port) + " " + DeviceOfPort(driver.port) + " (driver " + driver.path + ")";
}

std::string IntervalText(long long ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string Elapsed(Clock::duration elapsed) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Writes and flushes, so that a row is on its way to the file before the next
// reading starts.
bool Write(std::FILE* out, const std::string& text) {
    if (out == stdout)
        return WriteOutput(text);
    return std::fputs(text.c_str(), out) != EOF && std::fflush(out) == 0;
}

std::string Row(const LogPlan& plan, const Sample& sample) {
    switch (plan.format) {
    case OutputFormat::Csv:
        return CsvRow(sample);
    case OutputFormat::Json:
        return JsonObject(plan.columns, sample) + "\n";
    case OutputFormat::Text:
        break;
    }
    return IsoTimestamp(sample.time) + "  " + TextValues(plan.columns, sample) + "\n";
}

volatile std::sig_atomic_t StopRequested = 0;

// The first SIGINT or SIGTERM asks the log to end; the default action comes
// back for the second, which ends the program at once.
void RequestStop(int) {
    StopRequested = 1;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGINT, &fallback, nullptr);
    sigaction(SIGTERM, &fallback, nullptr);
}

// Takes SIGINT and SIGTERM while it lives, so that the first of them lets the
// reading in progress and its row finish. Signals that the program was
// started to ignore stay ignored.
class StopSignals {
  public:
    StopSignals() {
        StopRequested = 0;
        sigemptyset(&set_);
        struct sigaction action {};
        action.sa_handler = RequestStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(Signals); ++i) {
            sigaction(Signals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler == SIG_IGN)
                continue;
            sigaddset(&set_, Signals[i]);
            sigaction(Signals[i], &action, nullptr);
        }
    }
    ~StopSignals() {
        for (size_t i = 0; i < std::size(Signals); ++i)
            sigaction(Signals[i], &previous_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool Requested() const { return StopRequested != 0; }

    // Waits until the deadline; true when a stop signal came first, or earlier.
    bool WaitUntil(Clock::time_point deadline) const {
        // Blocked except while ppoll waits, so that none slips in between the test and the wait.
        sigset_t open;
        sigprocmask(SIG_BLOCK, &set_, &open);
        while (!Requested()) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (ns <= 0)
                break;
            const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            ppoll(nullptr, 0, &wait, &open);
        }
        sigprocmask(SIG_SETMASK, &open, nullptr);
        return Requested();
    }

  private:
    static constexpr int Signals[] = {SIGINT, SIGTERM};
    sigset_t set_{};
    struct sigaction previous_[std::size(Signals)]{};
};

std::string CsvHead(const Driver& driver, const LogPlan& plan) {
    const std::string now = IsoTimestamp(std::chrono::system_clock::now());
    if (plan.appending)
        return HeaderLine("restarted", now);
    return HeaderLine("title", plan.title.empty() ? TitleOf(driver) : plan.title) +
           HeaderLine("description", plan.description.empty() ? DescriptionOf(driver) : plan.description) +
           HeaderLine("device", DeviceText(driver)) + HeaderLine("started", now) +
           HeaderLine("interval", IntervalText(plan.intervalMs)) + CsvHeader(plan.columns);
}

// "1.2 s".
std::string Took(Clock::duration took) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(took).count());
    return text;
}

// The header row of a CSV file, the first line that is no comment; empty
// when there is none. Sets endsWithLineEnd from the file's last byte.
std::string HeaderRowOf(const std::string& path, bool& endsWithLineEnd) {
    std::ifstream in(path, std::ios::binary);
    std::string line, header;
    while (header.empty() && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            header = line;
    }
    in.clear();
    in.seekg(-1, std::ios::end);
    endsWithLineEnd = in.get() == '\n';
    return header;
}

// Opens the log file as asked: a file that holds data is refused unless the
// run appends to it or overwrites it. Sets plan.appending, or problem when
// it returns null.
std::FILE* OpenLog(const std::string& path, LogPlan& plan, bool append, bool force, std::string& problem) {
    struct stat existing {};
    const bool holdsData = stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_size > 0;
    if (holdsData && !append && !force) {
        problem = path + " already holds data: --append adds the rows to it, --force overwrites it";
        return nullptr;
    }
    plan.appending = holdsData && append;
    if (plan.appending) {
        const std::string header = HeaderRowOf(path, plan.endsWithLineEnd);
        std::string ours = CsvHeader(plan.columns);
        ours.pop_back();
        if (plan.format == OutputFormat::Csv && header != ours) {
            problem =
                "cannot append to " + path + ": its header row is \"" + header + "\", this log's \"" + ours + "\"";
            return nullptr;
        }
    }
    std::FILE* out = std::fopen(path.c_str(), plan.appending ? "ae" : "we");
    if (out == nullptr)
        problem = "cannot create " + path + ": " + std::strerror(errno);
    return out;
}

} // namespace

int LogReadings(const Driver& driver, const LogPlan& plan, const std::string& command, std::FILE* out) {
    const StopSignals signals;
    const auto start = Clock::now();
    const auto interval = std::chrono::milliseconds(plan.intervalMs);
    bool missing = false;
    bool overran = false;
    long long rows = 0;
    long long slot = 0;
    auto failed = [&] {
        if (plan.progress)
            std::fputs("\n", stderr);
        // A failed write to stdout is told by the check at the end of the command.
        return out == stdout ? ExitFailure
                             : Failure(command, std::string("cannot write the log: ") + std::strerror(errno));
    };
    // A row cut short by an earlier run ends before the rows of this one start.
    const std::string head = std::string(plan.appending && !plan.endsWithLineEnd ? "\n" : "") +
                             (plan.format == OutputFormat::Csv ? CsvHead(driver, plan) : "");
    if (!head.empty() && !Write(out, head))
        return failed();
    while (true) {
        const auto began = Clock::now();
        const Sample sample = TakeSample(driver, plan.columns);
        const auto took = Clock::now() - began;
        if (!Write(out, Row(plan, sample)))
            return failed();
        ++rows;
        if (plan.progress) {
            std::fprintf(stderr, "\r\033[K%lld %s  %s  %s", rows, rows == 1 ? "row " : "rows",
                         Elapsed(Clock::now() - start).c_str(), TextValues(plan.columns, sample).c_str());
        }
        if (FirstMissing(sample) >= 0 && !missing) {
            missing = true;
            if (plan.progress)
                std::fputs("\n", stderr);
            // After Ctrl-C the user waits: no second look at the meter.
            ReportNoValue(driver, plan.columns, sample, command, !signals.Requested());
        }
        if (signals.Requested() || (plan.count != 0 && rows >= plan.count))
            break;
        // A row that overran its slot takes the next free one; none is made up.
        const auto now = Clock::now();
        do
            ++slot;
        while (start + slot * interval < now);
        const auto next = start + slot * interval;
        if (plan.durationMs != 0 && next - start >= std::chrono::milliseconds(plan.durationMs))
            break;
        if (took > interval && !overran) {
            overran = true;
            if (plan.progress)
                std::fputs("\n", stderr);
            std::fprintf(stderr, "%s: a reading took %s, longer than the interval of %s: rows come further apart\n",
                         command.c_str(), Took(took).c_str(), IntervalText(plan.intervalMs).c_str());
        }
        if (signals.WaitUntil(next))
            break;
    }
    if (plan.progress)
        std::fputs("\n", stderr);
    return missing ? ExitFailure : ExitOk;
}

int RunLog(int argc, char** argv) {
    const std::string command = argv[0];
    enum { TitleOption = 1000, DescriptionOption, AppendOption, ForceOption };
    const std::vector<option> options = JoinOptions({{
                                                         {"interval", required_argument, nullptr, 'i'},
                                                         {"count", required_argument, nullptr, 'n'},
                                                         {"duration", required_argument, nullptr, 't'},
                                                         {"output", required_argument, nullptr, 'o'},
                                                         {"append", no_argument, nullptr, AppendOption},
                                                         {"force", no_argument, nullptr, ForceOption},
                                                         {"channel", required_argument, nullptr, 'c'},
                                                         {"format", required_argument, nullptr, 'f'},
                                                         {"title", required_argument, nullptr, TitleOption},
                                                         {"description", required_argument, nullptr, DescriptionOption},
                                                         {"help", no_argument, nullptr, 'h'},
                                                     },
                                                     {std::begin(DriverOptions), std::end(DriverOptions)}});
    const std::string letters = std::string("i:n:t:o:c:f:h") + DriverOptionLetters;
    DriverChoice choice;
    LogPlan plan;
    std::vector<int> channels = AllChannels;
    std::string output;
    bool append = false;
    bool force = false;
    int letter;
    while ((letter = getopt_long(argc, argv, letters.c_str(), options.data(), nullptr)) != -1) {
        std::string error;
        if (TakeDriverOption(letter, optarg, choice, error)) {
            if (!error.empty())
                return UsageError(command, error);
            continue;
        }
        const std::string value = optarg ? optarg : "";
        switch (letter) {
        case 'i':
        case 't': {
            const auto ms = ParseDurationMs(value);
            if (!ms)
                return UsageError(command, std::string(letter == 'i' ? "--interval" : "--duration") +
                                               " takes a time such as 2, 0.5s, 500ms, 10m or 1h, not '" + value + "'");
            (letter == 'i' ? plan.intervalMs : plan.durationMs) = *ms;
            break;
        }
        case 'n': {
            const auto count = ParseCount(value);
            if (!count)
                return UsageError(command, "--count takes a whole number of 1 or more, not '" + value + "'");
            plan.count = *count;
            break;
        }
        case 'o':
            if (value.empty())
                return UsageError(command, "--output needs a file name ('-' for standard output)");
            output = value;
            break;
        case AppendOption:
            append = true;
            break;
        case ForceOption:
            force = true;
            break;
        case 'c':
            if (const std::string problem = TakeChannels(optarg, channels); !problem.empty())
                return UsageError(command, problem);
            break;
        case 'f':
            if (const std::string problem = TakeFormat(optarg, plan.format); !problem.empty())
                return UsageError(command, problem);
            break;
        case TitleOption:
            plan.title = value;
            break;
        case DescriptionOption:
            plan.description = value;
            break;
        case 'h':
            std::printf("%s%s%s", LogHelp, DriverOptionsHelp(HelpColumn).c_str(), LogHelpEnd);
            return ExitOk;
        default:
            return BadOption(command);
        }
    }
    if (const std::string problem = CheckDriverCommandLine(argc, argv, choice); !problem.empty())
        return UsageError(command, problem);
    const bool toFile = !output.empty() && output != "-";
    if (append && force)
        return UsageError(command, "--append and --force exclude each other");
    if ((append || force) && !toFile)
        return UsageError(command, std::string(append ? "--append" : "--force") + " goes with --output FILE");
    Driver driver;
    if (const int status = LoadForCommand(command, choice, driver); status != ExitOk)
        return status;
    plan.columns = DescribeChannels(driver, channels);
    std::FILE* out = stdout;
    if (toFile) {
        std::string problem;
        out = OpenLog(output, plan, append, force, problem);
        if (out == nullptr) {
            UnloadDriver(driver);
            return Failure(command, problem);
        }
    }
    // The progress line would tangle with rows written to the same terminal.
    plan.progress = isatty(STDERR_FILENO) && (out != stdout || !isatty(STDOUT_FILENO));
    int status = LogReadings(driver, plan, command, out);
    UnloadDriver(driver);
    if (out != stdout && std::fclose(out) != 0)
        status = Failure(command, "cannot write " + output + ": " + std::strerror(errno));
    return status;
}
