/*
 * Takes readings at a fixed interval and writes each as a CSV, text or JSON row to stdout or a
 * file. SetUpLog binds the options to a shared LogOptions; once a driver is there, LogWith
 * completes a copy of the plan, opens the output and calls LogReadings. That writes the head and
 * then alternates between LogRun::TakeRow and LogRun::NextStart until the count, the duration, a
 * signal or a failed write ends it. LogRun keeps the state between rows: the time grid, the row
 * count and which notices were already given.
 */
#include "log_command.h"

#include "commands.h"
#include "device_map.h"
#include "option_checks.h"
#include "output_format.h"
#include "read_command.h"
#include "stop_signals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>

#include <fmt/core.h>

namespace {

using Clock = std::chrono::steady_clock;

const std::string Name = "acidcom log";

constexpr const char* Footer =
    "TIME is a number of seconds, or a number with ms, s, m or h: 500ms, 2s, 10m, 1h.\n"
    "\n"
    "A CSV log starts with comment lines (#) that give its title, description, device, start and interval, then "
    "the header row 'time,pH,mV,\xC2\xB0"
    "C'; the time column is local time in ISO 8601 with milliseconds and UTC offset. A reading without value leaves "
    "its cell empty. On a terminal, a progress line on stderr shows the rows, the time elapsed and the last values. "
    "When a reading takes longer than the interval, acidcom says so once, and rows come further apart.\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM ends the log after the row in progress; a second one ends it at once.\n"
    "\n"
    "Exit status: 0 when every reading gave a value, 1 when one gave none or the log could not be written, 2 for a "
    "usage error.\n"
    "\n"
    "Examples:\n"
    "  acidcom log --interval 10s --duration 1h -o titration.csv\n"
    "  acidcom log --count 5 --channel ph --format text\n"
    "  acidcom plot titration.csv -o titration.svg";

// One line of the comment header: line ends in a text would end the comment.
std::string HeaderLine(const char* key, std::string value) {
    // Each CR or LF becomes one space, so a CRLF leaves two. Without this, the rest of a title of
    // several lines would stand in the CSV as rows of data.
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return fmt::format("# {}: {}\n", key, value);
}

std::string DeviceText(const Driver& driver) {
    if (driver.port == 0)
        return fmt::format("unknown port (driver {})", driver.path);
    return fmt::format("COM{} {} (driver {})", driver.port, DeviceOfPort(driver.port), driver.path);
}

// Whole seconds are shown as seconds, anything else in milliseconds: 90000 gives "90 s", 1500
// gives "1500 ms".
std::string IntervalText(long long ms) {
    return ms % 1000 == 0 ? fmt::format("{} s", ms / 1000) : fmt::format("{} ms", ms);
}

// "1:02:03".
std::string Elapsed(Clock::duration elapsed) {
    // Fractions of a second are cut off, and the hours run on past 24. 3723 s gives 3723 / 3600 =
    // 1, 62 % 60 = 2 and 3723 % 60 = 3, so "1:02:03".
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// Writes and flushes, so that a row is on its way to the file before the next
// reading starts.
bool Write(std::FILE* out, const std::string& text) {
    if (out == stdout)
        return WriteOutput(text);
    // fputs may do no more than fill the buffer, so an error such as a full disk often shows only
    // in fflush. Both results count.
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

// A log that is continued gets only the "restarted" line. Its header row is already in the file,
// and OpenLog has compared it with the columns of this run.
std::string CsvHead(const Driver& driver, const LogPlan& plan) {
    const std::string now = IsoTimestamp(std::chrono::system_clock::now());
    if (plan.appending)
        return HeaderLine("restarted", now);
    return HeaderLine("title", plan.title.empty() ? TitleOf(driver) : plan.title) +
           HeaderLine("description", plan.description.empty() ? DescriptionOf(driver) : plan.description) +
           HeaderLine("device", DeviceText(driver)) + HeaderLine("started", now) +
           HeaderLine("interval", IntervalText(plan.intervalMs)) + CsvHeader(plan.columns);
}

// The header row of a CSV file, the first line that is no comment; empty
// when there is none. Sets endsWithLineEnd from the file's last byte.
std::string HeaderRowOf(const std::string& path, bool& endsWithLineEnd) {
    // Binary mode keeps the bytes as they are, so the check of the last byte sees the real line
    // end.
    std::ifstream in(path, std::ios::binary);
    std::string line, header;
    while (header.empty() && std::getline(in, line)) {
        // getline removes the LF but not the CR of a CRLF file, and a CR left here would make an
        // equal header row look different.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            header = line;
    }
    // When the loop ran to the end of the file, the stream is in a failed state and seekg would do
    // nothing. The seek to the last byte needs a file of at least one byte, which OpenLog makes
    // sure of by calling this only for a file that holds data.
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
    // A path that does not exist, an empty file and anything that is not a regular file, such as a
    // device, all count as holding no data and need neither --append nor --force.
    const bool holdsData = stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_size > 0;
    if (holdsData && !append && !force) {
        problem = path + " already holds data: --append adds the rows to it, --force overwrites it";
        return nullptr;
    }
    // With --append on a missing or empty file this stays false, so the log starts with its full
    // header like a new one.
    plan.appending = holdsData && append;
    if (plan.appending) {
        // Called for text and JSON logs too, where the header is not compared, because LogReadings
        // needs endsWithLineEnd for every format.
        const std::string header = HeaderRowOf(path, plan.endsWithLineEnd);
        std::string ours = CsvHeader(plan.columns);
        // Drops the line end of CsvHeader, since HeaderRowOf returns the row without one.
        ours.pop_back();
        if (plan.format == OutputFormat::Csv && header != ours) {
            problem =
                fmt::format("cannot append to {}: its header row is \"{}\", this log's \"{}\"", path, header, ours);
            return nullptr;
        }
    }
    // "a" puts every write at the end of the file, while "w" empties it first. The "e" closes the
    // descriptor in programs started by exec.
    std::FILE* out = std::fopen(path.c_str(), plan.appending ? "ae" : "we");
    if (out == nullptr)
        problem = fmt::format("cannot create {}: {}", path, std::strerror(errno));
    return out;
}

// A log under way: the rows taken, the slot of the last one, what was said.
class LogRun {
  public:
    // Driver, plan and command are kept as references, so they must outlive the run. The run
    // writes to out but never closes it; that is left to the caller.
    LogRun(const Driver& driver, const LogPlan& plan, const std::string& command, std::FILE* out)
        : driver_(driver), plan_(plan), command_(command), out_(out) {}

    const StopSignals& Signals() const { return signals_; }
    long long Rows() const { return rows_; }
    bool Missing() const { return missing_; }

    // Ends the progress line, so that what follows starts a line of its own.
    void EndProgressLine() const {
        if (plan_.progress)
            std::fputs("\n", stderr);
    }

    // Takes one row and writes it; false when it could not be written.
    bool TakeRow() {
        const auto began = Clock::now();
        const Sample sample = TakeSample(driver_, plan_.columns);
        // Covers the reading alone. Time spent on writing the row or on ReportNoValue does not
        // count towards the notice about a long reading.
        took_ = Clock::now() - began;
        if (!Write(out_, Row(plan_, sample)))
            return false;
        ++rows_;
        // The line has no line end: the next one returns to its start with \r and clears it with
        // ESC[K, so a shorter line leaves no remains of a longer one. Other messages therefore
        // need EndProgressLine first.
        if (plan_.progress)
            fmt::print(stderr, "\r\033[K{} {}  {}  {}", rows_, rows_ == 1 ? "row " : "rows",
                       Elapsed(Clock::now() - start_), TextValues(plan_.columns, sample));
        // Only the first row that lacks a value is reported. missing_ then stays set, so the exit
        // status is a failure even when later readings give values again.
        if (FirstMissing(sample) >= 0 && !missing_) {
            missing_ = true;
            EndProgressLine();
            // After Ctrl-C the user waits: no second look at the meter.
            ReportNoValue(driver_, plan_.columns, sample, command_, !signals_.Requested());
        }
        return true;
    }

    // When the next row starts; nothing when the duration is over.
    std::optional<Clock::time_point> NextStart() {
        // Starts lie on a grid counted from start_, not from the end of the last row, so small
        // delays do not add up over a long log.
        const auto interval = std::chrono::milliseconds(plan_.intervalMs);
        // A row that overran its slot takes the next free one; none is made up.
        const auto now = Clock::now();
        // Moves on by at least one slot, then past those already gone. With an interval of 1 s and
        // a row that ends 2.3 s after start_, slot 0 is followed by slot 3, and slots 1 and 2 stay
        // without a row. The interval must be above zero, or the loop would never reach now.
        do
            ++slot_;
        while (start_ + slot_ * interval < now);
        const auto next = start_ + slot_ * interval;
        // A row due exactly at the end is not taken: with 1 s and a duration of 5 s, rows start at
        // 0, 1, 2, 3 and 4 s, and the one at 5 s is dropped.
        if (plan_.durationMs != 0 && next - start_ >= std::chrono::milliseconds(plan_.durationMs))
            return std::nullopt;
        // Comes after the check of the duration, so a long reading in the last row brings no
        // notice about rows that would follow.
        if (took_ > interval && !overran_) {
            overran_ = true;
            EndProgressLine();
            fmt::print(stderr, "{}: a reading took {:.1f} s, longer than the interval of {}: rows come further apart\n",
                       command_, std::chrono::duration<double>(took_).count(), IntervalText(plan_.intervalMs));
        }
        return next;
    }

    int WriteFailed() const {
        // Saved first, because the output of EndProgressLine may change errno before the message
        // is built.
        const int cause = errno;
        EndProgressLine();
        // A failed write to stdout is told by the check at the end of the command.
        return out_ == stdout ? ExitFailure
                              : Failure(command_, fmt::format("cannot write the log: {}", std::strerror(cause)));
    }

  private:
    const Driver& driver_;
    const LogPlan& plan_;
    const std::string& command_;
    std::FILE* out_;
    // Declared before start_, and members are set up in the order of their declaration, so the
    // signals are in hand before the clock of the log starts.
    const StopSignals signals_;
    // The start of slot 0, taken when the run is created and so before the head is written.
    const Clock::time_point start_ = Clock::now();
    Clock::duration took_{}; // of the last reading
    long long rows_ = 0;
    long long slot_ = 0;
    bool missing_ = false; // a row lacked a value, and it was said
    bool overran_ = false; // a reading took longer than the interval, and it was said
};

// What the command line fills in. The defaults here and in LogPlan hold for each option that is
// not given, and an empty output means stdout.
struct LogOptions {
    DriverChoice choice;
    LogPlan plan;
    std::vector<int> channels = AllChannels;
    std::string output;
    bool append = false;
    bool force = false;
};

int LogWith(const Driver& driver, const LogOptions& options) {
    // A copy, because the columns, appending and progress are settled only here, while the options
    // stay as they were parsed. The columns must be set before OpenLog, which builds the expected
    // header row from them.
    LogPlan plan = options.plan;
    plan.columns = DescribeChannels(driver, options.channels);
    std::FILE* out = stdout;
    if (!options.output.empty() && options.output != "-") {
        std::string problem;
        out = OpenLog(options.output, plan, options.append, options.force, problem);
        if (out == nullptr)
            return Failure(Name, problem);
    }
    // The progress line would tangle with rows written to the same terminal.
    plan.progress = isatty(STDERR_FILENO) && (out != stdout || !isatty(STDOUT_FILENO));
    int status = LogReadings(driver, plan, Name, out);
    // Closing can still bring up a write error, and that replaces the status of the log, even a
    // good one. Stdout is left open.
    if (out != stdout && std::fclose(out) != 0)
        status = Failure(Name, fmt::format("cannot write {}: {}", options.output, std::strerror(errno)));
    return status;
}

void AddFileOptions(CLI::App& log, LogOptions& options) {
    CLI::Option* output =
        log.add_option("-o,--output", options.output,
                       "write to FILE instead of standard output; a FILE that holds data already is refused without "
                       "one of:")
            ->type_name("FILE")
            ->check(NotEmpty("a file name ('-' for standard output)"));
    CLI::Option* append = log.add_flag("--append", options.append,
                                       "add the rows to FILE: no second header, but a comment line '# restarted: "
                                       "TIME' (a CSV log must have the same columns)");
    CLI::Option* force = log.add_flag("--force", options.force, "overwrite FILE");
    append->excludes(force);
    // Standard output holds no earlier log to keep or to overwrite.
    log.parse_complete_callback([output, append, force] {
        // The name "-" counts as standard output, so --append or --force with it is refused just
        // as without --output. This depends on two options together, so it is checked once parsing
        // is complete, and the exception reports it as a usage error.
        const bool toFile = !output->empty() && output->results().front() != "-";
        for (const CLI::Option* option : {append, force}) {
            if (option->count() > 0 && !toFile)
                throw CLI::RequiresError(option->get_name(), "--output FILE");
        }
    });
}

} // namespace

// Writes the head, then the rows, to a stream that the caller has opened and will close. For text
// and JSON the head is empty, or a lone line end when the file to append to stops in the middle of
// a line.
int LogReadings(const Driver& driver, const LogPlan& plan, const std::string& command, std::FILE* out) {
    LogRun run(driver, plan, command, out);
    // A row cut short by an earlier run ends before the rows of this one start.
    const std::string head = std::string(plan.appending && !plan.endsWithLineEnd ? "\n" : "") +
                             (plan.format == OutputFormat::Csv ? CsvHead(driver, plan) : "");
    if (!head.empty() && !Write(out, head))
        return run.WriteFailed();
    while (true) {
        if (!run.TakeRow())
            return run.WriteFailed();
        // Checked after the row, so a log has at least one row, and before NextStart, so nothing
        // is waited for once the last row is written: with a count of 5 the run ends right after
        // the fifth.
        if (run.Signals().Requested() || (plan.count != 0 && run.Rows() >= plan.count))
            break;
        const auto next = run.NextStart();
        // Ends the log when the duration leaves no further start, or when a stop is asked for
        // during the wait.
        if (!next || run.Signals().WaitUntil(*next))
            break;
    }
    run.EndProgressLine();
    return run.Missing() ? ExitFailure : ExitOk;
}

namespace {

// The literal is split after \xB0 because the C that follows is a hex digit too and would be read
// as part of the escape.
const CommandHelp Help{
    .name = "log",
    .summary = "readings at an interval, to CSV with a metadata header",
    .description = "Read the pH meter at an interval and write one row per reading, flushed at once, so that nothing "
                   "written is lost if the run ends abruptly.",
    .notes =
        "TIME is a number of seconds, or a number with ms, s, m or h: 500ms, 2s, 10m, 1h.\n\nA CSV log starts with "
        "comment lines (#) that give its title, description, device, start and interval, then the header row "
        "'time,pH,mV,\xC2\xB0"
        "C'; the time column is local time in ISO 8601 with milliseconds and UTC offset. A reading without value "
        "leaves its cell empty. On a terminal, a progress line on stderr shows the rows, the time elapsed and the last "
        "values. When a reading takes longer than the interval, acidcom says so once, and rows come further "
        "apart.\n\nCtrl-C (SIGINT) or SIGTERM ends the log after the row in progress; a second one ends it at once.",
    .exitStatus =
        "0 when every reading gave a value, 1 when one gave none or the log could not be written, 2 for a usage error",
    .examples = {"acidcom log --interval 10s --duration 1h -o titration.csv",
                 "acidcom log --count 5 --channel ph --format text", "acidcom plot titration.csv -o titration.svg"},
};

} // namespace

Command SetUpLog(CLI::App& acidcom) {
    CLI::App* log = AddCommand(acidcom, Help);
    // CLI11 writes into these fields while parsing, after this function has returned. The returned
    // callback holds a copy of the pointer, which keeps the options alive for as long as the
    // command exists; plan refers into the same object.
    auto options = std::make_shared<LogOptions>();
    LogPlan& plan = options->plan;
    log->add_option("-i,--interval", plan.intervalMs, "time between the starts of two rows (default: 1s)")
        ->type_name("TIME")
        ->transform(TimeInMs());
    // Without this option count stays 0, which LogReadings takes as no limit; the same holds for
    // the duration.
    log->add_option("-n,--count", plan.count, "stop after N rows")->type_name("N")->check(WholeNumber(1));
    log->add_option(
           "-t,--duration", plan.durationMs,
           "start no row later than TIME after the first; with neither this nor a count, rows come until Ctrl-C")
        ->type_name("TIME")
        ->transform(TimeInMs());
    AddFileOptions(*log, *options);
    AddChannelOption(*log, options->channels);
    AddFormatOption(*log, plan.format, "csv (default), text (one line per row) or json (one object per line)");
    log->add_option("--title", plan.title, "title in the CSV header (default: the driver's title)")->type_name("TEXT");
    log->add_option("--description", plan.description, "description in the CSV header (default: the driver's)")
        ->type_name("TEXT");
    AddDriverOptions(*log, options->choice);
    // Runs after parsing, so the driver is loaded only for a command line that was accepted.
    return {log, [options] {
                return WithDriver(Name, options->choice,
                                  [&](const Driver& driver) { return LogWith(driver, *options); });
            }};
}
