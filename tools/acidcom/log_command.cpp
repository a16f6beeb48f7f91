#include "log_command.h"

#include "commands.h"
#include "device_map.h"
#include "output_format.h"
#include "read_command.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

const char LogHelp[] = "Usage: acidcom log [OPTIONS]\n"
                       "Read the pH meter at an interval and write one row per reading, flushed at\n"
                       "once, so that nothing written is lost if the run ends abruptly.\n"
                       "\n"
                       "Options:\n"
                       "  -i, --interval TIME     time between the starts of two rows (default: 1s)\n"
                       "  -n, --count N           stop after N rows\n"
                       "  -t, --duration TIME     start no row later than TIME after the first\n"
                       "                          (without --count or --duration: until Ctrl-C)\n"
                       "  -o, --output FILE       write to FILE instead of standard output\n"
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
                          "Ctrl-C (SIGINT) or SIGTERM ends the log after the row in progress.\n"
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

// Blocks SIGINT and SIGTERM while it lives, so that a reading in progress is
// never cut; the log takes them with sigtimedwait between rows.
class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigprocmask(SIG_BLOCK, &set_, &previous_);
    }
    ~StopSignals() {
        // A signal taken here ends the log; one left pending would kill us now.
        timespec none{0, 0};
        while (sigtimedwait(&set_, nullptr, &none) > 0) {
        }
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits until the deadline; true when a stop signal came first.
    bool WaitUntil(Clock::time_point deadline) const {
        while (true) {
            const auto left = deadline - Clock::now();
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timespec wait{static_cast<time_t>(ns > 0 ? ns / 1000000000 : 0),
                          static_cast<long>(ns > 0 ? ns % 1000000000 : 0)};
            const int signal = sigtimedwait(&set_, nullptr, &wait);
            if (signal > 0)
                return true;
            if (errno == EAGAIN || ns <= 0)
                return false;
        }
    }

  private:
    sigset_t set_{};
    sigset_t previous_{};
};

} // namespace

int LogReadings(const Driver& driver, const LogPlan& plan, const std::string& command, std::FILE* out) {
    const StopSignals signals;
    const auto start = Clock::now();
    const auto interval = std::chrono::milliseconds(plan.intervalMs);
    bool missing = false;
    long long rows = 0;
    long long slot = 0;
    if (plan.format == OutputFormat::Csv) {
        const std::string header =
            HeaderLine("title", plan.title.empty() ? TitleOf(driver) : plan.title) +
            HeaderLine("description", plan.description.empty() ? DescriptionOf(driver) : plan.description) +
            HeaderLine("device", DeviceText(driver)) +
            HeaderLine("started", IsoTimestamp(std::chrono::system_clock::now())) +
            HeaderLine("interval", IntervalText(plan.intervalMs)) + CsvHeader(plan.columns);
        if (!Write(out, header))
            return Failure(command, std::string("cannot write the log: ") + std::strerror(errno));
    }
    while (true) {
        const Sample sample = TakeSample(driver, plan.columns);
        if (!Write(out, Row(plan, sample))) {
            if (plan.progress)
                std::fputs("\n", stderr);
            return Failure(command, std::string("cannot write the log: ") + std::strerror(errno));
        }
        ++rows;
        if (plan.progress) {
            std::fprintf(stderr, "\r\033[K%lld %s  %s  %s", rows, rows == 1 ? "row " : "rows",
                         Elapsed(Clock::now() - start).c_str(), TextValues(plan.columns, sample).c_str());
        }
        if (FirstMissing(sample) >= 0 && !missing) {
            missing = true;
            if (plan.progress)
                std::fputs("\n", stderr);
            ReportNoValue(driver, plan.columns, sample, command);
        }
        if (plan.count != 0 && rows >= plan.count)
            break;
        // A row that overran its slot takes the next free one; none is made up.
        const auto now = Clock::now();
        do
            ++slot;
        while (start + slot * interval < now);
        const auto next = start + slot * interval;
        if (plan.durationMs != 0 && next - start >= std::chrono::milliseconds(plan.durationMs))
            break;
        if (signals.WaitUntil(next))
            break;
    }
    if (plan.progress)
        std::fputs("\n", stderr);
    return missing ? ExitFailure : ExitOk;
}

int RunLog(int argc, char** argv) {
    const std::string command = argv[0];
    enum { TitleOption = 1000, DescriptionOption };
    const std::vector<option> options = JoinOptions({{
                                                         {"interval", required_argument, nullptr, 'i'},
                                                         {"count", required_argument, nullptr, 'n'},
                                                         {"duration", required_argument, nullptr, 't'},
                                                         {"output", required_argument, nullptr, 'o'},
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
            output = value;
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
            std::printf("%s%s%s", LogHelp, DriverOptionsHelp, LogHelpEnd);
            return ExitOk;
        default:
            return BadOption(command);
        }
    }
    if (const std::string problem = CheckDriverCommandLine(argc, argv, choice); !problem.empty())
        return UsageError(command, problem);
    std::FILE* out = stdout;
    if (!output.empty() && output != "-") {
        out = std::fopen(output.c_str(), "we");
        if (out == nullptr)
            return Failure(command, "cannot create " + output + ": " + std::strerror(errno));
    }
    // The progress line would tangle with rows written to the same terminal.
    plan.progress = isatty(STDERR_FILENO) && (out != stdout || !isatty(STDOUT_FILENO));
    Driver driver;
    std::string error;
    int status;
    if (LoadDriver(choice, driver, error)) {
        plan.columns = DescribeChannels(driver, channels);
        status = LogReadings(driver, plan, command, out);
        UnloadDriver(driver);
    } else {
        status = Failure(command, error);
    }
    if (out != stdout && std::fclose(out) != 0)
        status = Failure(command, "cannot write " + output + ": " + std::strerror(errno));
    return status;
}
