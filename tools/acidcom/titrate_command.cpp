// `acidcom titrate`: a titration by hand. The user adds titrant and types
// the volume; acidcom waits for a settled reading, writes its row, and at
// the end prints the equivalence points.
#include "commands.h"
#include "console.h"
#include "equivalence_points.h"
#include "file_name.h"
#include "log_columns.h"
#include "log_schema.h"
#include "option_checks.h"
#include "output_format.h"
#include "platform_texts.h"
#include "print_text.h"
#include "read_command.h"
#include "settle_options.h"
#include "titration_file.h"
#include "volume_entry.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <fmt/core.h>

namespace {

const std::string Name = "acidcom titrate";

struct TitrateOptions {
    DriverChoice choice;
    std::string output;
    bool force = false;
    double stepMl = 0;
    std::string sample, titrant, concentration;
    SettleSettings settle;
};

// A titration under way: its file, its curve so far, whether a reading failed.
struct TitrationRun {
    // Refers to the vector that Titrate owns, so a run must not outlive that call; options is
    // borrowed in the same way.
    const std::vector<Column>& columns;
    const std::vector<SettleCriterion> criteria;
    const TitrateOptions& options;
    // Null while the metadata is written. Titrate opens it before the first TakeRow and closes it
    // after the last entry.
    std::FILE* out;
    // Parallel vectors, one pair per reading that gave a pH. A row without a pH is in the file but
    // not here, so these can hold fewer readings than the file has rows.
    std::vector<double> volumes, ph;
    bool failed = false;
};

// The metadata: the meter's, how readings settle and the titration's own; no interval.
MetadataEntries TitrationMetadataOf(const Driver& driver, const TitrationRun& run) {
    MetadataEntries entries = LogMetadata({&driver}, run.options.sample, "", 0, std::chrono::system_clock::now());
    // Readings come when the user types a volume, not at a fixed interval, so an interval entry
    // from the general log metadata would mislead.
    std::erase_if(entries, [](const auto& entry) { return entry.first == Metadata.interval; });
    entries.emplace_back("settled", CriteriaText(run.columns, run.criteria));
    for (const auto& entry : TitrationEntries(run.options.sample, run.options.titrant, run.options.concentration))
        entries.push_back(entry);
    return entries;
}

// Waits for the settled reading after volume mL went in, and writes its row. False when the run must end.
bool TakeRow(TitrationRun& run, double volume) {
    // Blocks until the wait ends in one of four ways: no value, settled, timed out, or none of
    // these. The first and the last write no row; a timeout still does.
    const SettledSample settled = ReadSettled(run.columns, run.criteria, run.options.settle);
    if (settled.noValue) {
        ReportNoValue(run.columns, settled.sample, Name, true);
        // The assignment inside the return marks the run as failed and yields false, which keeps
        // Titrate from asking for entries or ends the loop in TakeEntries.
        return !(run.failed = true);
    }
    // The wait ended without settling or timing out: no row is written and failed stays as it was,
    // so this alone does not change the exit status.
    if (!settled.progress.settled && !settled.progress.timedOut)
        return false;
    // Indexed by channel number, not by position in columns, because the row needs a fixed order:
    // pH, mV, temperature. A channel without a value stays NaN.
    double values[3] = {NAN, NAN, NAN};
    for (size_t i = 0; i < run.columns.size(); ++i)
        values[run.columns[i].channel] = HasValue(settled.sample.values[i]) ? settled.sample.values[i] : NAN;
    // NaN stands for a reading that timed out; the line printed below tests it to say "not
    // settled" instead of a time.
    const double took = settled.progress.settled ? settled.progress.elapsedSeconds : NAN;
    const std::string row = WriteTitrationRow({settled.sample.time, volume, values[0], values[1], values[2], took});
    // Flushing after each row makes a full disk show at the reading it affects, and no finished
    // row waits in the buffer while the user adds titrant.
    if (std::fputs(row.c_str(), run.out) == EOF || std::fflush(run.out) != 0) {
        Failure(Name, fmt::format("cannot write {}: {}", run.options.output, std::strerror(errno)));
        return !(run.failed = true);
    }
    // A timeout marks the run as failed but does not end it: the row is already written, a pH
    // still joins the curve, and the next volume can be typed.
    if (!settled.progress.settled) {
        run.failed = true;
        Print(stderr, "{}: not settled within {}: {}; the row has no settle time\n", Name,
              SecondsText(static_cast<double>(run.options.settle.timeoutMs) / 1000),
              DriftText(run.columns, run.criteria, settled.progress));
    }
    if (!std::isnan(values[0])) {
        run.volumes.push_back(volume);
        run.ph.push_back(values[0]);
    }
    // The result of the write is returned, so output that can no longer be written ends the run as
    // well.
    return WriteOutput(fmt::format("{:>8.2f} mL  {}  {}\n", volume, TextValues(run.columns, settled.sample),
                                   std::isnan(took) ? "not settled" : fmt::format("settled in {:.1f} s", took)));
}

// The entries, one a line, until q, the end of the input or a run that must end.
void TakeEntries(TitrationRun& run) {
    const bool asking = IsTerminal(stdin);
    double previous = 0;
    std::string line;
    for (;;) {
        // The prompt appears only when stdin is a terminal, and on stderr, so volumes piped in
        // from a file cause no prompts and redirected results do not contain them.
        if (asking)
            Print(stderr, "volume in mL ({}+ML adds, q ends): ",
                  run.options.stepMl > 0 ? fmt::format("Enter adds {}, ", run.options.stepMl) : "");
        if (!std::getline(std::cin, line))
            return;
        const VolumeEntry entry = ReadVolumeEntry(line, previous, run.options.stepMl, run.volumes.size() + 1);
        if (entry.kind == EntryKind::End)
            return;
        if (entry.kind == EntryKind::Refused) {
            Print(stderr, "{}: {}\n", Name, entry.problem);
            continue;
        }
        // Only an accepted volume moves the base that +ML and Enter add to. After 12.5, a refused
        // line leaves the base at 12.5, and +0.5 then means 13.
        previous = entry.volume;
        if (!TakeRow(run, entry.volume))
            return;
    }
}

// The reasons for finding no point go to stderr, the points themselves through WriteOutput.
// Neither case touches run.failed, so a curve without a jump does not change the exit status.
void PrintEquivalencePoints(const TitrationRun& run) {
    std::vector<EquivalencePoint> points;
    std::string error;
    if (!FindEquivalencePoints(run.volumes, run.ph, points, error)) {
        Print(stderr, "{}: no equivalence point: {}\n", Name, error);
        return;
    }
    if (points.empty())
        Print(stderr, "{}: no equivalence point: the curve has no jump\n", Name);
    for (const EquivalencePoint& point : points)
        WriteOutput(fmt::format("equivalence point: {:.2f} mL at pH {:.2f} (dpH/dV {:.2f} per mL)\n", point.volume,
                                point.ph, point.slope));
}

int Titrate(const Driver& driver, const TitrateOptions& options) {
    if (const std::string problem = FileNameProblem(options.output); !problem.empty())
        return Failure(Name, problem);
    std::error_code unknown;
    // For a missing file file_size returns the largest value of its type and sets unknown, so the
    // test of unknown, made after the call, lets the run go on. An empty file has size 0 and needs
    // no --force.
    if (!options.force && std::filesystem::file_size(options.output, unknown) > 0 && !unknown)
        return Failure(Name, fmt::format("{} holds data already: --force overwrites it", options.output));
    const std::vector<Column> columns = DescribeChannels(driver, AllChannels);
    TitrationRun run{columns, SettleCriteria(columns, options.settle), options, nullptr, {}, {}};
    std::string error;
    // The metadata goes first: when it cannot be written, the data file has not been opened yet,
    // and opening it with "w" would empty it.
    if (!WriteSidecar(SidecarPath(options.output), TitrationMetadataOf(driver, run), {}, false, error))
        return Failure(Name, error);
    run.out = OpenFile(options.output, "w");
    if (run.out == nullptr)
        return Failure(Name, fmt::format("cannot create {}: {}", options.output, std::strerror(errno)));
    std::fputs(WriteTitrationHeader().c_str(), run.out);
    // The sample itself, before any titrant.
    if (TakeRow(run, 0))
        TakeEntries(run);
    // Closing can still report a write error, so its result counts too; the command then ends
    // without printing equivalence points.
    if (std::fclose(run.out) != 0)
        return Failure(Name, fmt::format("cannot write {}: {}", options.output, std::strerror(errno)));
    PrintEquivalencePoints(run);
    // A failed reading does not hold back the equivalence points: they are computed from the curve
    // as far as it got, and only the exit status tells of the failure.
    return run.failed ? ExitFailure : ExitOk;
}

// The text repeats facts that the code decides: the header row comes from WriteTitrationHeader,
// the forms of a volume from ReadVolumeEntry, and status 1 after a bad reading from run.failed. A
// change there needs one here.
const CommandHelp Help{
    .name = "titrate",
    .summary = "a titration by hand, with its equivalence points",
    .description = "Titrate by hand: acidcom reads the sample, then after each volume of titrant typed waits for a "
                   "settled reading (as read --stable does) and writes its row to FILE. q or the end of the input "
                   "(" ACIDCOM_END_OF_INPUT ") ends the run, and acidcom prints the equivalence points.",
    .notes = "Type the total volume added so far in mL (12.5), or +ML to add to it (+0.5); with --step, Enter adds "
             "the step. A volume that does not add titrant is refused, and asked again.\n\n"
             "FILE is a CSV as the logs are: one header row, 'time,volume_ml,ph,mv,celsius,settle_s', then one row "
             "per reading, the first at 0 mL; settle_s is how long the reading took to settle, empty when it did "
             "not within --stable-timeout. The meter, the settling, the sample, titrant and its concentration go "
             "to FILE.meta; 'acidcom plot FILE' draws the curve.\n\n"
             "An equivalence point is where dpH/dV between successive readings is steepest, refined to where the "
             "second derivative crosses zero (by linear interpolation), with the pH of the curve there. Each jump "
             "of a polyprotic acid gives one: a peak of the slope counts when the slope rises to it and falls after "
             "it, it reaches a fifth of the steepest slope of the curve, and between two peaks the slope falls "
             "below half the lower one (else they are one jump).",
    .exitStatus = "0 when every reading settled, 1 when one did not, the meter gave no value or FILE could not be "
                  "written, 2 for a usage error",
    .examples = {"acidcom titrate -o run.csv --step 0.5 --sample 'vinegar, 10 mL' --titrant NaOH --concentration 0.1",
                 "acidcom plot run.csv"},
};

} // namespace

Command SetUpTitrate(CLI::App& acidcom) {
    CLI::App* titrate = AddCommand(acidcom, Help);
    // CLI11 stores the parsed values through the references given to add_option, after this
    // function has returned. The returned lambda holds a copy of the shared pointer, which keeps
    // the struct alive until the command runs.
    auto options = std::make_shared<TitrateOptions>();
    titrate->add_option("-o,--output", options->output, "write the titration to FILE (CSV), its metadata to FILE.meta")
        ->type_name("FILE")
        ->required()
        ->check(NotEmpty("a file name"));
    titrate->add_flag("--force", options->force, "overwrite FILE when it holds data");
    // When left out, stepMl stays 0: the prompt then offers no Enter, and an empty line is
    // refused.
    titrate->add_option("--step", options->stepMl, "make Enter add ML of titrant")
        ->type_name("ML")
        ->check(DecimalNumber());
    titrate->add_option("--sample", options->sample, "what is titrated, for FILE.meta")->type_name("TEXT");
    titrate->add_option("--titrant", options->titrant, "the titrant, for FILE.meta")->type_name("TEXT");
    titrate
        ->add_option("--concentration", options->concentration, "the titrant's concentration in mol/L, for FILE.meta")
        ->type_name("MOLAR")
        ->check(DecimalNumber());
    AddSettleOptions(*titrate, options->settle, true);
    AddDriverOptions(*titrate, options->choice);
    return {titrate, [options] {
                return WithDriver(
                    Name, options->choice, [&](const Driver& driver) { return Titrate(driver, *options); },
                    DriverUse::Readings);
            }};
}
