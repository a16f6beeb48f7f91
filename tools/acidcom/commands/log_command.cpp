// SPDX-License-Identifier: MIT
#include "log_command.h"

#include "column_hint.h"
#include "commands.h"
#include "console.h"
#include "elapsed_text.h"
#include "file_name.h"
#include "log_columns.h"
#include "log_metadata.h"
#include "log_schema.h"
#include "log_target.h"
#include "log_text.h"
#include "option_checks.h"
#include "outage_report.h"
#include "platform_texts.h"
#include "reading_output.h"
#include "sample_text.h"
#include "settle_options.h"
#include "stop_signals.h"
#include "tick_schedule.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <fmt/core.h>

namespace {

using Clock = std::chrono::steady_clock;

// LogReadings takes the command's name as an argument, so another command can log under its own
// name. LogRun keeps only a reference to it, which this constant, living as long as the program,
// satisfies.
const std::string Name = "acidcom log";

// Where the rows go: a log file held for the run, else a stream.
struct LogOutput {
    // Just one of the two targets is in use: a null file means the stream. The LogReadings
    // overload for files sets the stream to null, so the file has to be tested before the stream
    // is touched.
    std::FILE* stream = stdout;
    LogFile* file = nullptr;
};

// Writes and flushes, so that a row is on its way before the next reading
// starts; to a file, in one piece.
LogWrite Write(const LogOutput& out, const std::string& text) {
    // The file comes first because the stream is null then. WriteLogText can report more than
    // success or failure, and its answer is passed on unchanged so that WriteFailed can word the
    // cause.
    if (out.file != nullptr)
        return WriteLogText(*out.file, text);
    // WriteOutput is used for stdout because its failures are told at the end of the command;
    // WriteFailed relies on that and stays silent for stdout.
    if (out.stream == stdout)
        return WriteOutput(text) ? LogWrite::Written : LogWrite::Failed;
    // Both calls have to succeed: stdio may take the text into its buffer and meet the error only
    // when it flushes. The flush is not tried after a failed fputs.
    return std::fputs(text.c_str(), out.stream) != EOF && std::fflush(out.stream) == 0 ? LogWrite::Written
                                                                                       : LogWrite::Failed;
}

// A log under way: the rows taken, the slot of the last one, what was said.
class LogRun {
  public:
    // The plan and the command are kept by reference and must outlive the run. Constructing the
    // object also starts the clock against which the duration and the elapsed time are measured.
    LogRun(const LogPlan& plan, const std::string& command, const LogOutput& out)
        : plan_(plan), command_(command), out_(out), outages_(plan.columns, command, Remedies) {}

    const StopSignals& Signals() const { return signals_; }
    long long Rows() const { return rows_; }
    bool Missing() const { return missing_; }

    // Ends the progress line, so that what follows starts a line of its own.
    void EndProgressLine() const {
        if (plan_.progress)
            PrintText(stderr, "\n");
    }

    // Takes one row and writes it; how the write went.
    LogWrite TakeRow() {
        // Settled rows take a path of their own, without the looks after a timeout and without
        // redrawing the progress line.
        if (plan_.settle.on)
            return TakeSettledRow();
        const auto began = Clock::now();
        // The pause after a reading that ran out of time goes into the look
        // that the hint would take anyway: a silent meter costs one pause.
        // After Ctrl-C the user waits: no look, and no more queries of that meter.
        Looks looks;
        // TakeSample also gets the late replies that TellOutage recorded after earlier rows, so
        // what one row learns about a slow meter reaches the next one.
        const Sample sample = TakeSample(
            plan_.columns, replies_,
            [this, &looks](const Column& column, const acidcom_reading& reading, long long ms) {
                // True means that the meter is not to be asked again in this row. The look is
                // stored under its column before its silent flag is returned, so TellOutage can
                // use it instead of taking another. After a stop request the || ends early: the
                // answer is true and nothing is stored for that column.
                return signals_.Requested() || (looks[&column] = WatchColumnAfterTimeout(column, reading, ms)).silent;
            });
        // Taken before the row is written, so that the overrun notice in NextStart compares the
        // interval with the time for the readings and looks, not with a slow disk.
        took_ = Clock::now() - began;
        // The last argument is true only for the first row that an appending run writes. Since
        // rows_ grows only after a successful write, the restart mark cannot land on a later row.
        if (const LogWrite written = Write(out_, LogRowText(plan_, sample, plan_.appending && rows_ == 0));
            written != LogWrite::Written)
            return written;
        // Counted after the write, so that the totals told when the log stops leave out the row
        // that failed.
        ++rows_;
        // FirstMissing is negative when no value is missing. The comparison adds 0 or 1, so a row
        // that lacks two of its three values still counts once.
        lacking_ += FirstMissing(sample) >= 0;
        // The carriage return and the erase sequence redraw the line in place and leave no tail of
        // a longer text. "row " is padded to the width of "rows" so that the rest does not shift
        // after the first row.
        if (plan_.progress)
            Print(stderr, "\r\033[K{} {}  {}  {}", rows_, rows_ == 1 ? "row " : "rows",
                  ElapsedAndLeftText(Clock::now() - start_, std::chrono::milliseconds(plan_.durationMs)),
                  TextValues(plan_.columns, sample));
        // Comes after the write because it may look at the meter a second time, which takes a
        // while; by then the row is already flushed.
        TellOutage(sample, began, looks);
        return LogWrite::Written;
    }

    // When the next row starts; nothing when the duration is over.
    std::optional<Clock::time_point> NextStart() {
        const auto interval = std::chrono::milliseconds(plan_.intervalMs);
        // NextTick gets the time at which the last row was due as well as the present time, so the
        // schedule does not have to rest on when the last reading happened to end.
        tick_ = NextTick(tick_, interval, Clock::now());
        // A duration of 0 sets no limit. The end itself is excluded: with a duration of 30 s, a
        // tick 20 s after the start begins a row and one at exactly 30 s does not.
        if (plan_.durationMs != 0 && tick_ - start_ >= std::chrono::milliseconds(plan_.durationMs))
            return std::nullopt;
        // Tested after the duration, so that a log that is over does not announce that rows will
        // come further apart. The flag limits the notice to once per run.
        if (took_ > interval && !overran_) {
            overran_ = true;
            EndProgressLine();
            Print(stderr, "{}: a reading took {:.1f} s, longer than the interval of {}: rows come further apart\n",
                  command_, std::chrono::duration<double>(took_).count(), IntervalText(plan_.intervalMs));
        }
        return tick_;
    }

    // Tells what a log stopped by a request to end holds, and where.
    void TellStopped() const {
        const std::string where = out_.file != nullptr ? out_.file->path : "standard output";
        // With three rows of which one lacks a value, the line ends "3 rows written to FILE, 1
        // without a value". With no rows at all the second part is dropped.
        const std::string lacking = lacking_ == 0 ? "none" : std::to_string(lacking_);
        Print(stderr, "{}: stopped: {} row{} written to {}{}\n", command_, rows_, rows_ == 1 ? "" : "s", where,
              rows_ == 0 ? "" : ", " + lacking + " without a value");
    }

    // Tells why the log stops short; ExitFailure.
    int WriteFailed(LogWrite written) const {
        // Saved before anything else, because ending the progress line writes to stderr and may
        // change errno.
        const int cause = errno;
        EndProgressLine();
        // A failed write to stdout is told by the check at the end of the command.
        if (out_.file == nullptr)
            return out_.stream == stdout
                       ? ExitFailure
                       : Failure(command_, fmt::format("cannot write the log: {}", std::strerror(cause)));
        // At this point rows_ holds the rows written before the failed one.
        return Failure(command_, LogWriteProblem(written, *out_.file, rows_, cause));
    }

  private:
    // Waits for the readings to settle and writes the settled one; a slot in
    // which they do not settle, or give no value, writes no row and says why.
    LogWrite TakeSettledRow() {
        const auto began = Clock::now();
        // The criteria follow from the columns and the settle options alone; they are needed again
        // below to word the drift when the slot fails.
        const std::vector<SettleCriterion> criteria = SettleCriteria(plan_.columns, plan_.settle);
        const SettledSample settled = ReadSettled(plan_.columns, criteria, plan_.settle);
        took_ = Clock::now() - began;
        // A slot without a row still returns Written, as LogInto ends the log on any other answer.
        // rows_ stays as it is, so with a count of 5 the log goes on until five settled rows are
        // written. missing_ is set here because the branch for a timeout does not go through
        // TellOutage, yet the command must end with a failure status.
        if (!settled.progress.settled) {
            missing_ = true;
            EndProgressLine();
            // There are three ways to end up here: a meter gave no value, which is told as an
            // outage; the time ran out, which is told with the last drift; or the user asked to
            // stop, which needs no message. The division turns milliseconds into seconds with
            // decimals, so 2500 becomes 2.5.
            if (settled.noValue)
                TellOutage(settled.sample, began, Looks{});
            else if (!signals_.Requested())
                Print(stderr, "{}: no row: not settled within {}: {}\n", command_,
                      SecondsText(static_cast<double>(plan_.settle.timeoutMs) / 1000),
                      DriftText(plan_.columns, criteria, settled.progress));
            return LogWrite::Written;
        }
        // As in TakeRow, rows_ is still 0 for the first row written. When the first slots of an
        // appending run do not settle, the restart mark therefore waits for the first row that
        // does.
        if (const LogWrite written = Write(out_, LogRowText(plan_, settled.sample, plan_.appending && rows_ == 0));
            written != LogWrite::Written)
            return written;
        ++rows_;
        lacking_ += FirstMissing(settled.sample) >= 0;
        // Called for a good row too, since that is how the end of an outage gets noticed. The
        // looks are empty because this path takes none.
        TellOutage(settled.sample, began, Looks{});
        return LogWrite::Written;
    }

    // Says why when a meter's rows start to lack values or the cause changes,
    // and how long they did when its every value is back.
    void TellOutage(const Sample& sample, Clock::time_point began, const Looks& looks) {
        // Filled by Tell with the meters whose reply may still be on its way. They are entered in
        // replies_, which TakeSample receives with the next row.
        std::vector<const Driver*> late;
        // After Ctrl-C the user waits: no second look at the meter.
        const std::string lines = outages_.Tell(sample, began, looks, !signals_.Requested(), late);
        // No text means that nothing new has to be said; the progress line then stays where it is
        // and the next row overwrites it.
        if (!lines.empty()) {
            EndProgressLine();
            PrintText(stderr, lines);
        }
        // A late meter may still answer the second look.
        for (const Driver* meter : late)
            ExpectLateReply(replies_, *meter);
        // Once set, this stays set: one incomplete row makes the whole run end with ExitFailure,
        // however many good rows follow.
        missing_ = missing_ || FirstMissing(sample) >= 0;
    }

    // A reference to the plan that LogInto was given; the run does not change it, and the plan has
    // to stay unchanged and alive while rows are taken.
    const LogPlan& plan_;
    const std::string& command_;
    const LogOutput out_;
    const StopSignals signals_;
    // Must be declared before tick_, which is initialised from it: members are initialised in the
    // order of their declaration.
    const Clock::time_point start_ = Clock::now();
    // Carries what is known of late replies from one row to the next: TellOutage adds to it and
    // TakeSample gets it.
    LateReplies replies_;
    Clock::duration took_{}; // of the last reading
    // Rows written, not slots tried: a slot that did not settle is not counted.
    long long rows_ = 0;
    long long lacking_ = 0;           // rows without a value of some channel
    Clock::time_point tick_ = start_; // when the last row was due
    OutageReport outages_;
    bool missing_ = false; // a row lacked a value
    bool overran_ = false; // a reading took longer than the interval, and it was said
};

// What the parser fills in. LogWith works on a copy of the plan and completes it with what is
// known only once the drivers are loaded and the file is open.
struct LogOptions {
    std::vector<DriverChoice> choices;
    LogPlan plan;
    std::vector<int> channels = AllChannels;
    std::string output;
    // Belongs to the CLI app. It is kept to find out whether --format was typed, which the value
    // in the plan alone cannot tell.
    const CLI::Option* format = nullptr;
    bool append = false;
    bool force = false;
};

int LogWith(const std::vector<const Driver*>& drivers, const LogOptions& options) {
    // A copy, because the options are const here while the meters, columns, format, sidecar and
    // progress setting still have to be filled in.
    LogPlan plan = options.plan;
    plan.meters = drivers;
    plan.columns = LogColumns(drivers, options.channels);
    // No --output and "-" both mean standard output.
    const bool toFile = !options.output.empty() && options.output != "-";
    // The extension decides only when --format was not typed: "-o run.jsonl" gives JSON lines,
    // while "-o run.jsonl --format text" stays text. A name that tells no format falls back to
    // CSV.
    if (toFile && options.format->count() == 0)
        plan.format = FormatOfFileName(options.output).value_or(OutputFormat::Csv);
    // This check and the next one stand here rather than in the parser because the format may have
    // come from the file name just above. Both come before OpenLog, so a refused command leaves
    // the file alone.
    if (plan.comments && plan.format != OutputFormat::Csv)
        return UsageError(Name, "--comments puts the metadata into a CSV log; this one is not CSV");
    if (plan.csvLocale != CsvLocale::Point && plan.format != OutputFormat::Csv)
        return UsageError(Name, "--csv-locale spells a CSV log; this one is not CSV");
    // Refused before the file is touched, as read --stable and titrate refuse it.
    if (plan.settle.on) {
        if (const std::string problem = SettleProblem(SettleCriteria(plan.columns, plan.settle), plan.settle);
            !problem.empty())
            return Failure(Name, problem);
    }
    // The progress line would tangle with rows written to the same terminal.
    plan.progress = IsTerminal(stderr) && (toFile || !IsTerminal(stdout));
    // A stream is not opened, locked or closed here, and it gets no sidecar.
    if (!toFile)
        return LogReadings(plan, Name, stdout);
    LogFile file;
    std::string problem;
    // OpenLog receives the format, column keys and CSV spelling that an existing log has to match.
    // Whether the run really appends is its answer in plan.appending; --append is only the
    // request. LogInto goes by the answer when it chooses the head and the sidecar entry.
    if (!OpenLog(options.output, {plan.format, ColumnKeys(plan.columns), plan.csvLocale}, options.append, options.force,
                 file, plan.appending, problem))
        return Failure(Name, problem);
    // A device or a pipe has no folder beside it for a sidecar.
    if (!plan.comments && file.regular)
        plan.sidecar = SidecarPath(options.output);
    // The status is held back so that the file is closed even after a failed log. A failure while
    // closing then replaces it, since rows could be lost although each write had succeeded.
    int status = LogReadings(plan, Name, file);
    if (!CloseLogFile(file))
        status = Failure(Name, fmt::format("cannot write {}: {}", options.output, std::strerror(errno)));
    return status;
}

void AddFileOptions(CLI::App& log, LogOptions& options) {
    // The options are bound to fields of the caller's object, so that object must still exist when
    // the command line is parsed.
    CLI::Option* output =
        log.add_option("-o,--output", options.output,
                       "write to FILE instead of standard output, in the format its extension names (.csv, .jsonl, "
                       ".json; CSV for .txt, .log or none) unless --format says otherwise; another extension (.xlsx) "
                       "is refused. The metadata goes to FILE.meta beside it. A FILE that holds data already is "
                       "refused without one of:")
            ->type_name("FILE")
            ->check(NotEmpty("a file name ('-' for standard output)"))
            ->check(Takes(
                "a name ending in " + LogExtensions() +
                    ", or without extension (the log writes CSV, JSON lines or text)",
                [](const std::string& value) { return value == "-" || IsLogFileName(value) || IsLogDevice(value); }));
    CLI::Option* append =
        log.add_flag("--append", options.append,
                     "add the rows to FILE, which must hold a log of the same format and columns: no second header; "
                     "the first row is noted 'restarted', and once it is written FILE.meta gets a line "
                     "'restarted: TIME, interval: TIME'");
    CLI::Option* force = log.add_flag("--force", options.force, "overwrite FILE");
    // The parser refuses the two together, in either order: one keeps the rows in FILE and the
    // other discards them.
    append->excludes(force);
    // Standard output holds no earlier log to keep or to overwrite.
    log.parse_complete_callback([output, append, force] {
        // Runs once parsing is complete, so it does not matter whether -o stands before or after
        // the flags. The first result is read only when there is one.
        const bool toFile = !output->empty() && output->results().front() != "-";
        // Both flags need a named file, so "--append -o -" is refused just like --append alone.
        // Throwing the parser's own error reports it like other wrong usage.
        for (const CLI::Option* option : {append, force}) {
            if (option->count() > 0 && !toFile)
                throw CLI::RequiresError(option->get_name(), "--output FILE");
        }
    });
    log.add_flag("--comments", options.plan.comments,
                 "keep the metadata in the CSV log, as '# key: value' lines before its header row, instead of in "
                 "FILE.meta: one file, but one that spreadsheets and pandas no longer read as it is");
}

} // namespace

namespace {

int LogInto(const LogPlan& plan, const std::string& command, const LogOutput& out) {
    // Read once, so that the start and restart entries of one run carry the same time.
    const auto now = std::chrono::system_clock::now();
    const MetadataEntries start = LogMetadata(plan.meters, plan.title, plan.description, plan.intervalMs, now);
    const MetadataEntries restart = plan.appending ? RestartEntry(plan.intervalMs, now) : MetadataEntries{};
    std::string error;
    // For a new log the sidecar comes before the head and the first row, so that a folder that
    // cannot take it ends the command before any row is written. An appending run leaves the
    // existing sidecar alone at this point.
    if (!plan.sidecar.empty() && !plan.appending && !WriteSidecar(plan.sidecar, start, restart, false, error))
        return Failure(command, error);
    // The sidecar tells a restart once it has added a row: a run that adds none did not restart the log.
    bool restartTold = plan.sidecar.empty() || !plan.appending;
    // Constructed only now, so that the time spent on metadata and the sidecar does not count
    // towards the duration.
    LogRun run(plan, command, out);
    // An appending run hands over the restart entry in place of the full metadata. The head can be
    // empty, and then there is nothing to write.
    const std::string head = LogHead(plan, plan.appending ? restart : start);
    if (const LogWrite written = head.empty() ? LogWrite::Written : Write(out, head); written != LogWrite::Written)
        return run.WriteFailed(written);
    // A row is tried before any limit is checked, so even the shortest duration gets one slot. The
    // stop request and the count are checked before the wait, so the log does not sit through
    // another interval after its last row.
    while (true) {
        if (const LogWrite written = run.TakeRow(); written != LogWrite::Written)
            return run.WriteFailed(written);
        // Rows() is asked because a successful TakeRow may have written nothing. If the first two
        // slots do not settle and the third does, the restart is recorded after the third.
        if (!restartTold && run.Rows() > 0) {
            restartTold = true;
            if (!WriteSidecar(plan.sidecar, start, restart, true, error)) {
                run.EndProgressLine();
                return Failure(command, error);
            }
        }
        // A count of 0 sets no limit. This test also catches a request that arrived while the row
        // was being taken.
        if (run.Signals().Requested() || (plan.count != 0 && run.Rows() >= plan.count))
            break;
        const auto next = run.NextStart();
        // The order matters: an empty result means that the duration is over, and it must not be
        // dereferenced. WaitUntil answers true when a stop request cuts the wait short.
        if (!next || run.Signals().WaitUntil(*next))
            break;
    }
    run.EndProgressLine();
    if (run.Signals().Requested())
        run.TellStopped();
    // Being stopped by the user is no failure in itself; only a missing value or an unsettled slot
    // changes the status here.
    return run.Missing() ? ExitFailure : ExitOk;
}

} // namespace

// The stream stays the caller's: it is flushed after each write but not closed.
int LogReadings(const LogPlan& plan, const std::string& command, std::FILE* out) {
    return LogInto(plan, command, LogOutput{out, nullptr});
}

// The caller opens and closes the file, and it must stay open until this returns. The null stream
// is why Write looks at the file first.
int LogReadings(const LogPlan& plan, const std::string& command, LogFile& file) {
    return LogInto(plan, command, LogOutput{nullptr, &file});
}

namespace {

// The literal is split after \xB0 on purpose: a hexadecimal escape takes in every hex digit that
// follows, so a C directly behind it would become part of the escape instead of the unit. Keep the
// break when rewrapping the text.
const CommandHelp Help{
    .name = "log",
    .summary = "readings at an interval, to a CSV file that spreadsheets read as it is",
    .description = "Read the pH meter (or the meters of COM1 and COM2) at an interval and write one row per reading, "
                   "flushed at once, so that nothing written is lost if the run ends abruptly.",
    .notes =
        "TIME is a number of seconds, or a number with ms, s, m or h: 500ms, 2s, 10m, 1h; or several such, from the "
        "largest unit down: 1h30m, 1m30s.\n\n"
        "A CSV log is one header row, 'time,ph,mv,celsius,note' (the channels in the order of --channel), then the "
        "rows: spreadsheets and pandas read it as it is. The time is UTC, in ISO 8601 with milliseconds and no offset "
        "(2026-12-22T06:36:20.114), when the row's first reading began. A reading without value leaves its cell "
        "empty. Each value is written as the meter sent it, with its decimals (7.00, not 7); a log of an earlier "
        "version, written in the shortest form, reads as well. The note is empty for a good row, else words: "
        "'restarted' on the first row that --append adds, 'nodata' when no channel gave a value (logs of earlier "
        "versions may say 'late' too: a value that may have been another query's). The title, description, port, "
        "device, library, started and interval go to FILE.meta ('key: value' lines) rather than into the log, so that "
        "the log stays readable by other programs; --comments keeps them in the CSV instead, after '# '. FILE.meta is "
        "UTF-8; its device is an absolute path or a device server's URL, and beside another meter the keys of each "
        "meter start with its port (com1_device). JSON lines have the same keys, with null for no value: "
        "'{\"time\": \"...\", \"ph\": 7.02, \"mv\": -123, \"celsius\": 25, \"note\": \"\"}'. A text log writes each "
        "value after its unit, 'pH 7.02  mV -123  \xC2\xB0"
        "C 25', and -- for a reading without value.\n\n"
        "-o - writes to standard output; a device or a pipe that exists is taken whatever its name. --append refuses "
        "(with 1) a FILE of another format or other columns, and a run that adds no row (on a full disk, say) leaves "
        "FILE.meta as it was.\n\n"
        "With --stable each row is a settled reading, taken as 'acidcom read --stable' takes one, one per interval at "
        "most; a slot whose readings do not settle within --stable-timeout writes no row, says so with the last drift, "
        "and the log ends with 1.\n\n"
        "After a reading that ran out of time, acidcom waits about a second (one time limit of the driver) before it "
        "sends the next query, so that a late reply dies with the closed port rather than being read as the reply to "
        "that query.\n\n"
        "Two programs may read one meter: a reading that finds the port held by the other's waits for it, up to the "
        "time limit of one reading, rather than lose its row; a port held longer is told, naming only the program "
        "that holds its lock.\n\n"
        "One run at a time writes a log file: acidcom locks FILE for the whole run, and a second run on it, with "
        "--append or --force too, is refused at once, naming the program that logs into it. A row goes out in one "
        "piece or not at all: when the disk is full, FILE is cut back to its last whole row and the log ends, naming "
        "the file; --append refuses a file whose last line is cut short, naming the line. When FILE is deleted or "
        "replaced by another file while logging, acidcom says so at the next row and stops, writing nothing into the "
        "new file. FILE.meta goes only beside a regular file: a device or a pipe gets none.\n\n"
        "On a terminal, a progress line on stderr shows the rows, the time elapsed (and the time left of --duration) "
        "and the last values. When a reading takes longer than the interval, acidcom says so once, and rows come "
        "further apart. When readings give no value it says why, meter by meter, and again when the cause changes; "
        "when every channel of the meter gives a value again it says so, with how long they did not. A meter silent "
        "through a reading and the second after it is asked no more in that row: it costs about two seconds a row, "
        "whatever the channels.\n\n" ACIDCOM_STOP_REQUESTS
        " ends the log after the row in progress (without asking the meter again when that row has no value) "
        "and says how many rows it wrote, how many "
        "of them without a value, and where; a second one ends it at once.",
    .exitStatus =
        "0 when every reading gave a value, 1 when one gave none, or the log could not be written or appended to, or "
        "its file was held by another run, deleted or replaced, or held data and neither --append nor --force was "
        "given, 2 for a usage error",
    .examples = {"acidcom log --interval 10s --duration 1h -o titration.csv",
                 "acidcom log --port 1,2 -d " ACIDCOM_EXAMPLE_DEVICE " -d " ACIDCOM_SECOND_DEVICE " -i 5s -o two.csv",
                 "acidcom log --count 5 --channel ph --format text", "acidcom plot titration.csv -o titration.svg"},
};

} // namespace

Command SetUpLog(CLI::App& acidcom) {
    CLI::App* log = AddCommand(acidcom, Help);
    // Shared with the lambda returned below, because the parser writes into these fields after
    // this function has returned.
    auto options = std::make_shared<LogOptions>();
    // A reference and not a copy: the options below have to be bound to the fields of the shared
    // object that the command reads later.
    LogPlan& plan = options->plan;
    // The transform replaces the typed text before it is stored, so "1m30s" arrives in intervalMs
    // as 90000.
    log->add_option("-i,--interval", plan.intervalMs, "time between the starts of two rows (default: 1s)")
        ->type_name("TIME")
        ->transform(TimeInMs());
    // The smallest count to type is 1, which keeps it apart from the 0 that stands for no limit in
    // the plan.
    log->add_option("-n,--count", plan.count, "stop after N rows")->type_name("N")->check(WholeNumber(1));
    log->add_option(
           "-t,--duration", plan.durationMs,
           "start no row later than TIME after the first; with neither this nor a count, rows come until Ctrl-C")
        ->type_name("TIME")
        ->transform(TimeInMs());
    AddFileOptions(*log, *options);
    AddChannelOption(*log, options->channels);
    AddFormatOption(*log, plan.format,
                    "csv (default, or as the extension of FILE says), json (JSON lines: one object per line) or "
                    "text (one line per row)");
    // Has to follow AddFormatOption: get_option throws when no option of that name has been added
    // yet.
    options->format = log->get_option("--format");
    AddCsvLocaleOption(*log, plan.csvLocale);
    log->add_option("--title", plan.title, "title in the metadata (default: the driver's title)")->type_name("TEXT");
    log->add_option("--description", plan.description, "description in the metadata (default: the driver's)")
        ->type_name("TEXT");
    AddMetersOptions(*log, options->choices);
    AddSettleOptions(*log, plan.settle);
    // The outer lambda owns a share of the options. The inner one captures by reference, so it may
    // only be called while the outer one is still running.
    return {log, [options] {
                return WithDrivers(
                    Name, options->choices,
                    [&](const std::vector<const Driver*>& drivers) { return LogWith(drivers, *options); },
                    DriverUse::Readings);
            }};
}
