// `acidcom titrate`: a titration by hand. The user adds titrant and types
// the volume; acidcom waits for a settled reading, writes its row, and at
// the end prints the equivalence points with their results and writes the
// report beside the file.
#include "commands.h"
#include "console.h"
#include "equivalence_points.h"
#include "file_name.h"
#include "log_columns.h"
#include "log_reader.h"
#include "log_schema.h"
#include "option_checks.h"
#include "output_format.h"
#include "platform_texts.h"
#include "print_text.h"
#include "read_command.h"
#include "settle_options.h"
#include "stop_signals.h"
#include "titration_file.h"
#include "titration_report.h"
#include "titration_result.h"
#include "volume_entry.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/core.h>

namespace {

const std::string Name = "acidcom titrate";

// A volume this many steps past the last one is asked about before it is taken: a typo, as 248 for 24.8.
constexpr double StepsAsked = 10;

// Filled in by the command line parser. A stepMl or buretteMl of 0 means that the option was not
// given, which turns off what depends on it.
struct TitrateOptions {
    DriverChoice choice;
    std::string output;
    bool force = false, append = false;
    double stepMl = 0, buretteMl = 0, minJump = DefaultMinJumpPh;
    std::string sample, titrant, concentration;
    TitrationSample amounts;
    SettleSettings settle;
};

// A row of the file, as written, with what the curve takes of it.
struct WrittenRow {
    // The whole line with its line break, kept so that Undo can write the file again without
    // formatting any number a second time.
    std::string text;
    double volume, ph; // ph NaN: the row has none
    int phDecimals;    // as the meter sent the pH; -1: not known
};

// A titration under way: its file, its rows so far, whether a reading failed.
struct TitrationRun {
    // Columns, options and signals are borrowed from Titrate, which declares them before the run
    // so that they outlive it.
    const std::vector<Column>& columns;
    const std::vector<SettleCriterion> criteria;
    const TitrateOptions& options;
    const StopSignals& signals; // Ctrl-C ends the entries as q does
    // Null until Titrate has opened the file, so nothing may be written before that. Undo replaces
    // it with a new handle; Titrate closes whichever is current at the end.
    std::FILE* out;
    // Mirrors the data rows of the file in their order. In a new titration the first is the sample
    // at 0 mL.
    std::vector<WrittenRow> rows;
    // Becomes the exit status. It does not end the run by itself: after a reading that did not
    // settle in time, the entries go on.
    bool failed = false;
};

// Appends to the three vectors, which the caller passes empty. A row without a pH is left out of
// all of them, so that one index means the same reading in each.
void Curve(const TitrationRun& run, std::vector<double>& volumes, std::vector<double>& ph,
           std::vector<int>& phDecimals) {
    for (const WrittenRow& row : run.rows) {
        if (!std::isnan(row.ph)) {
            volumes.push_back(row.volume);
            ph.push_back(row.ph);
            phDecimals.push_back(row.phDecimals);
        }
    }
}

// The metadata: the meter's, how readings settle and the titration's own; no interval.
MetadataEntries TitrationMetadataOf(const Driver& driver, const TitrationRun& run) {
    MetadataEntries entries = LogMetadata({&driver}, run.options.sample, "", 0, std::chrono::system_clock::now());
    // Readings here come when a volume is typed, not at a fixed pace, so an interval would say
    // nothing.
    std::erase_if(entries, [](const auto& entry) { return entry.first == Metadata.interval; });
    entries.emplace_back("settled", CriteriaText(run.columns, run.criteria));
    for (const auto& entry : TitrationEntries(run.options.sample, run.options.titrant, run.options.concentration))
        entries.push_back(entry);
    return entries;
}

// Flushes after each write, so that a row has left the program's buffer before the user adds more
// titrant. The flush also brings out errors that fputs alone would leave in the buffer.
bool Written(TitrationRun& run, const std::string& text) {
    if (std::fputs(text.c_str(), run.out) != EOF && std::fflush(run.out) == 0)
        return true;
    Failure(Name, fmt::format("cannot write {}: {}", run.options.output, std::strerror(errno)));
    // Sets the flag and returns false in one expression.
    return !(run.failed = true);
}

// Waits for the settled reading after volume mL went in, and writes its row. False when the run must end.
bool TakeRow(TitrationRun& run, double volume) {
    // Four outcomes: settled, the row is written; timed out, the row is written but the run counts
    // as failed; no value at all, no row and a failed run; stopped, no row and no failure.
    const SettledSample settled = ReadSettled(run.columns, run.criteria, run.options.settle);
    if (settled.noValue) {
        ReportNoValue(run.columns, settled.sample, Name, true);
        return !(run.failed = true);
    }
    // Neither settled nor timed out means that Ctrl-C broke the wait off. The half-finished
    // reading is dropped, and false ends the entries.
    if (!settled.progress.settled && !settled.progress.timedOut)
        return false;
    // These two go by channel number, 0 for pH, 1 for mV and 2 for °C, not by the position of the
    // column, because the fields of the row have a fixed order. A slot that gets no value stays
    // NaN.
    double values[3] = {NAN, NAN, NAN};
    std::array<int, 3> decimals{-1, -1, -1};
    for (size_t i = 0; i < run.columns.size(); ++i) {
        const auto channel = static_cast<size_t>(run.columns[i].channel);
        values[channel] = HasValue(settled.sample.values[i]) ? settled.sample.values[i] : NAN;
        decimals[channel] = DecimalsOf(settled.sample, i);
    }
    // NaN leaves the settle time of the row empty, which is how a reader of the file tells a
    // reading that timed out.
    const double took = settled.progress.settled ? settled.progress.elapsedSeconds : NAN;
    // The verdicts go by column, not by channel, so index 0 relies on pH being the first column of
    // the run. Without a pH value there is no drift to record either.
    const double drift = std::isnan(values[0]) ? NAN : settled.progress.verdicts[0].drift;
    const std::string row =
        WriteTitrationRow({settled.sample.time, volume, values[0], values[1], values[2], took, drift, decimals});
    // The row joins run.rows further down, only once it is in the file; a failed write must not
    // leave a reading in memory that the file lacks.
    if (!Written(run, row))
        return false;
    if (!settled.progress.settled) {
        run.failed = true;
        Print(stderr, "{}: not settled within {}: {}; the row has no settle time\n", Name,
              SecondsText(static_cast<double>(run.options.settle.timeoutMs) / 1000),
              DriftText(run.columns, run.criteria, settled.progress));
    }
    // The pH kept for the curve is the one from the row, so a settled reading contributes the
    // value of its regression.
    run.rows.push_back({row, volume, values[0], decimals[0]});
    // The result of the output is passed on too: false from it ends the entries as a failed write
    // of the file does.
    return WriteOutput(fmt::format("{:>8.2f} mL  {}  {}\n", volume, TextValues(run.columns, settled.sample),
                                   std::isnan(took) ? "not settled" : fmt::format("settled in {:.1f} s", took)));
}

// Takes back the last row: the file is written again without it.
void Undo(TitrationRun& run) {
    // The sample's row is the start of the curve, and the code that resumes a file needs at least
    // one row, so the last remaining one is never removed.
    if (run.rows.size() <= 1) {
        Print(stderr, "{}: nothing to take back: the sample's row stays\n", Name);
        return;
    }
    // A copy, since pop_back destroys the row and the message below still needs its volume.
    const WrittenRow taken = run.rows.back();
    run.rows.pop_back();
    // The file is built whole from the header and the kept lines, so the rows that stay come out
    // exactly as they were first written.
    std::string text = WriteTitrationHeader();
    for (const WrittenRow& row : run.rows)
        text += row.text;
    std::FILE* again = OpenFile(run.options.output, "w");
    if (again == nullptr) {
        Failure(Name, fmt::format("cannot write {}: {}", run.options.output, std::strerror(errno)));
        run.failed = true;
        return;
    }
    // The old handle is closed only after the new one is open: had the opening failed, run.out
    // would still be a valid handle for Titrate to close. Later rows go on through the new handle,
    // behind the text written here.
    std::fclose(run.out);
    run.out = again;
    if (Written(run, text))
        Print(stderr, "{}: took back the reading at {} mL; the last is at {} mL\n", Name, FormatNumber(taken.volume),
              FormatNumber(run.rows.back().volume));
}

// Why the volume wants a second look before it is taken (past the burette, or
// far past the steps so far); empty when it does not.
std::string Doubtful(const TitrationRun& run, double volume) {
    const TitrateOptions& options = run.options;
    // A volume equal to the burette's passes; without --burette-ml there is no limit.
    if (options.buretteMl > 0 && volume > options.buretteMl)
        return fmt::format("{} mL is more than the {} mL of the burette", FormatNumber(volume),
                           FormatNumber(options.buretteMl));
    const size_t count = run.rows.size();
    const double last = count > 0 ? run.rows.back().volume : 0;
    // Without --step the distance between the last two rows serves as the step. With a single row
    // there is none, the step is 0 and the test below is skipped.
    const double step = options.stepMl > 0 ? options.stepMl : count > 1 ? last - run.rows[count - 2].volume : 0;
    // After rows at 24 and 24.5 mL the step is 0.5, so anything more than 5 mL past the last is
    // asked about: 248 is 223.5 past it and is doubted, 24.8 is 0.3 past it and is taken.
    if (step > 0 && volume - last > StepsAsked * step)
        return fmt::format("{} mL is {} mL past the last {} mL, more than {} steps of {} mL", FormatNumber(volume),
                           FormatNumber(volume - last), FormatNumber(last), StepsAsked, FormatNumber(step));
    return {};
}

// A line typed; false when the input ended or Ctrl-C came.
bool Typed(const TitrationRun& run, std::string& line, bool asking) {
    const StopSignals::Input input = run.signals.ReadLine(line);
    if (input == StopSignals::Input::Stopped && asking)
        Print(stderr, "\n"); // the prompt's line ends
    return input == StopSignals::Input::Line;
}

// The entries, one a line, until q, the end of the input, Ctrl-C or a run that must end.
void TakeEntries(TitrationRun& run, bool asking) {
    std::string line;
    for (;;) {
        // The prompt is for a terminal only; refusals and questions further down are printed in
        // either case.
        if (asking)
            Print(stderr, "volume in mL ({}+ML adds, u takes back, q ends): ",
                  run.options.stepMl > 0 ? fmt::format("Enter adds {}, ", run.options.stepMl) : "");
        if (!Typed(run, line, asking))
            return;
        // The volume that +ML and the step of Enter are added to: after 12.5 mL, +0.5 means 13 mL.
        const double previous = run.rows.empty() ? 0 : run.rows.back().volume;
        const VolumeEntry entry = ReadVolumeEntry(line, previous, run.options.stepMl, run.rows.size() + 1);
        if (entry.kind == EntryKind::End)
            return;
        if (entry.kind == EntryKind::Undo) {
            Undo(run);
            if (run.failed)
                return;
            continue;
        }
        if (entry.kind == EntryKind::Refused) {
            Print(stderr, "{}: {}\n", Name, entry.problem);
            // A refused entry costs nothing: no reading is taken, no row is written, and the next
            // line is read.
            continue;
        }
        if (const std::string doubt = Doubtful(run, entry.volume); !doubt.empty()) {
            Print(stderr, "{}: {}: take it? (y/N) ", Name, doubt);
            // The answer comes from the same input as the volumes. When that is a pipe or a file,
            // its next line is used up as the answer.
            std::string answer;
            if (!Typed(run, answer, asking))
                return;
            // Only "y" or "yes" in lower case takes the volume; any other line, an empty one
            // included, declines.
            if (answer != "y" && answer != "yes") {
                Print(stderr, "{}: not taken\n", Name);
                continue;
            }
        }
        if (!TakeRow(run, entry.volume))
            return;
    }
}

// The rows of a titration file to go on with; false, with error, when it is none.
bool ReadRows(const std::string& path, std::vector<WrittenRow>& rows, std::string& error) {
    // Reads the file twice over: as raw lines, which Undo may have to write again, and through
    // ReadLog, which gives the numbers for the curve.
    std::ifstream in(FilePath(path));
    std::string header, line;
    // getline drops the line break that WriteTitrationHeader ends with, so it is put back for the
    // comparison. A file that cannot be opened, an empty one and one with other columns all end
    // here.
    if (!in || !std::getline(in, header) || header + "\n" != WriteTitrationHeader()) {
        error = fmt::format("{} is no titration to go on with: its first line is not '{}'", path,
                            WriteTitrationHeader().substr(0, WriteTitrationHeader().size() - 1));
        return false;
    }
    // The stream has been read past its header, so the text is put together again for ReadLog,
    // header included.
    std::stringstream text;
    text << header << '\n';
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        lines.push_back(line + "\n");
        text << line << '\n';
    }
    LogContents log;
    if (!ReadLog(text, path, log, error))
        return false;
    // Line i is paired with value i below, which holds only when each line gave exactly one row; a
    // warning or a different count refuses the file. At least one row is required because the
    // caller goes on from the last one.
    if (!log.warnings.empty() || log.times.size() != lines.size() || lines.empty()) {
        error = fmt::format("{} holds rows that cannot be read back ({}): it cannot be gone on with", path,
                            log.warnings.empty() ? "none" : log.warnings.front());
        return false;
    }
    // Finds a column by its key, so the values do not depend on where ReadLog places them. A miss
    // is not tested for: the header has already been compared in full.
    const auto column = [&log](const char* key) {
        return static_cast<size_t>(std::find_if(log.columns.begin(), log.columns.end(),
                                                [key](const LogColumn& each) { return each.key == key; }) -
                                   log.columns.begin());
    };
    for (size_t i = 0; i < lines.size(); ++i)
        rows.push_back({lines[i], log.values[column(VolumeKey)][i], log.values[column(Channels[0].key)][i],
                        log.decimals[column(Channels[0].key)][i]});
    return true;
}

void PrintEquivalencePoints(const TitrationRun& run, const Driver& driver) {
    std::vector<double> volumes, ph;
    std::vector<int> phDecimals;
    // Rows without a pH are gone from here on, so an index into these vectors is not an index into
    // run.rows.
    Curve(run, volumes, ph, phDecimals);
    const int decimals = CurveDecimals(phDecimals);
    std::vector<EquivalencePoint> points;
    std::string error;
    // When the search itself is not possible, the reason is told and no report is written. A curve
    // that was searched and merely has no jump goes on: it still gets its report, without points.
    if (!FindEquivalencePoints(volumes, ph, points, error, run.options.minJump)) {
        Print(stderr, "{}: no equivalence point: {}\n", Name, error);
        return;
    }
    if (points.empty())
        Print(stderr, "{}: no equivalence point: the curve has no jump\n", Name);
    const std::vector<TitrationResult> results = TitrationResults(volumes, ph, points, run.options.amounts);
    // Results and points share their index: results[i] belongs to points[i].
    for (size_t i = 0; i < points.size(); ++i) {
        const EquivalencePoint& point = points[i];
        const TitrationResult& result = results[i];
        std::string text = fmt::format("equivalence point: {:.2f} mL at pH {:.{}f} (dpH/dV {:.2f} per mL)",
                                       point.volume, point.ph, decimals, point.slope);
        if (!point.weak.empty())
            text += "; weak: " + point.weak;
        // NaN marks a figure that could not be worked out; its line is then left out, while the
        // point itself is still printed.
        if (!std::isnan(result.molar))
            text += fmt::format("\n  sample: {:.4f} \xC2\xB1 {:.4f} mol/L (the point within {:.2f} mL)", result.molar,
                                result.molarUncertainty, point.uncertainty);
        if (!std::isnan(result.halfPh))
            text += fmt::format("\n  pH at half-equivalence ({:.2f} mL): {:.{}f}, the pKa of a weak acid or base",
                                result.halfMl, result.halfPh, decimals);
        WriteOutput(text + "\n");
    }
    // The extension is replaced, not added: run.csv gives run.html in the same directory.
    const std::string report = Utf8Name(FilePath(run.options.output).replace_extension(".html"));
    std::ofstream page(FilePath(report));
    page << RenderTitrationReport(volumes, ph, phDecimals, points, results, TitrationMetadataOf(driver, run),
                                  run.options.sample.empty() ? "Titration" : run.options.sample);
    // The page may still sit in the stream's buffer; flushing here brings a failed write out while
    // it can still be reported, since the destructor would close the file without a word.
    if (!page.flush())
        Failure(Name, fmt::format("cannot write the report {}", report));
}

// The order matters: the name, the data already there, the criteria and a file to resume are all
// checked before anything is written, so a refused run leaves an existing file as it was.
int Titrate(const Driver& driver, const TitrateOptions& options) {
    if (const std::string problem = FileNameProblem(options.output); !problem.empty())
        return Failure(Name, problem);
    std::error_code unknown;
    // When the size cannot be read, file_size returns the largest value of its type, which is
    // above 0; only the error code tells that from a file with data. A file that does not exist
    // yet thus counts as holding nothing.
    const bool holds = std::filesystem::file_size(FilePath(options.output), unknown) > 0 && !unknown;
    if (!options.force && !options.append && holds)
        return Failure(Name, fmt::format("{} holds data already: --append goes on with it, --force overwrites it",
                                         options.output));
    // Every channel is read, whichever ones the curve uses, because the row has a field for each.
    const std::vector<Column> columns = DescribeChannels(driver, AllChannels);
    const StopSignals signals;
    // The run starts without a file and without rows; the criteria are worked out here so that
    // they can be checked before the file is opened.
    TitrationRun run{columns, SettleCriteria(columns, options.settle), options, signals, nullptr, {}, false};
    if (const std::string problem = SettleProblem(run.criteria, options.settle); !problem.empty())
        return Failure(Name, problem);
    std::string error;
    // With --append on a file that is missing or empty there is nothing to go on from, and a new
    // titration is started.
    const bool resuming = options.append && holds;
    if (resuming && !ReadRows(options.output, run.rows, error))
        return Failure(Name, error);
    // Written before the CSV is opened with "w", which would empty it: if the metadata fails, the
    // old data is still there. A resumed run leaves its metadata file alone.
    if (!resuming && !WriteSidecar(SidecarPath(options.output), TitrationMetadataOf(driver, run), {}, false, error))
        return Failure(Name, error);
    run.out = OpenFile(options.output, resuming ? "a" : "w");
    if (run.out == nullptr)
        return Failure(Name, fmt::format("cannot create {}: {}", options.output, std::strerror(errno)));
    const bool asking = IsTerminal(stdin);
    if (resuming) {
        Print(stderr, "{}: going on after {} readings, the last at {} mL\n", Name, run.rows.size(),
              FormatNumber(run.rows.back().volume));
        // No reading at 0 mL here: the file already has its rows, and the first volume typed is
        // measured against the last of them.
        TakeEntries(run, asking);
    } else if (Written(run, WriteTitrationHeader()) && TakeRow(run, 0)) {
        // The sample itself, before any titrant.
        TakeEntries(run, asking);
    }
    // Closing may still write and so may still fail; the run then ends without printing any
    // points.
    if (std::fclose(run.out) != 0)
        return Failure(Name, fmt::format("cannot write {}: {}", options.output, std::strerror(errno)));
    // Reached after failed readings too: the points are worked out from whatever rows there are,
    // and the status tells of the failure afterwards.
    PrintEquivalencePoints(run, driver);
    return run.failed ? ExitFailure : ExitOk;
}

const CommandHelp Help{
    .name = "titrate",
    .summary = "a titration by hand, with its equivalence points and the sample's concentration",
    .description =
        "Titrate by hand: acidcom reads the sample, then after each volume of titrant typed waits for a "
        "settled reading (as read --stable does) and writes its row to FILE. q, the end of the input "
        "(" ACIDCOM_END_OF_INPUT ") or Ctrl-C ends the run, and acidcom prints the equivalence points, with the "
        "sample's concentration when --sample-ml and --titrant-molar are given, and writes the report.",
    .notes = "Type the total volume added so far in mL (12.5), or +ML to add to it (+0.5); with --step, Enter adds "
             "the step; u (or undo) takes back the last reading. A volume that does not add titrant is refused, and "
             "asked again; one past --burette-ml, or more than ten steps past the last, is asked about before it "
             "is taken (y takes it).\n\n"
             "FILE is a CSV as the logs are: one header row, 'time,volume_ml,ph,mv,celsius,settle_s,drift_ph_min', "
             "then one row per reading, the first at 0 mL; settle_s is how long the reading took to settle, empty "
             "when it did not within --stable-timeout, and drift_ph_min the pH's drift per minute when it was "
             "taken. The meter, the settling, the sample, titrant and its concentration go to FILE.meta; the "
             "report (the chart, the points, the settings and the meter; it prints well to PDF from a browser) to "
             "FILE with the extension .html. --append goes on with FILE after its last reading. 'acidcom plot "
             "FILE' draws the curve.\n\n"
             "An equivalence point is a jump of the curve in its own direction (rising as a base is added, "
             "falling as an acid is): where the slope dpH/dV, taken between readings 0.2 mL apart at least (drops "
             "closer than that are averaged), rises to a peak and falls to half of it on both sides. A jump counts "
             "when the pH changes across it by 8 times the noise of the readings and 4 display steps at least; one "
             "that changes it by less than --min-jump is reported as weak. The point is the steepest step of the "
             "jump, refined to where the second derivative crosses zero and kept inside that step. The j-th point "
             "gives the sample's concentration as RATIO x MOLAR x volume / (j x SAMPLE-ML), within the point's "
             "uncertainty (half its step of titrant), and the pH halfway to it, the pKa of a weak acid or base.",
    .exitStatus = "0 when every reading settled, 1 when one did not, the meter gave no value or FILE could not be "
                  "written, 2 for a usage error",
    .examples = {"acidcom titrate -o run.csv --step 0.5 --sample 'vinegar, 10 mL' --titrant NaOH --concentration 0.1 "
                 "--sample-ml 10 --titrant-molar 0.1",
                 "acidcom titrate -o run.csv --append", "acidcom plot run.csv"},
};

} // namespace

Command SetUpTitrate(CLI::App& acidcom) {
    CLI::App* titrate = AddCommand(acidcom, Help);
    // The options below store references into this object and fill it in during parsing, after
    // this function has returned. The action holds a copy of the pointer and so keeps it alive
    // until the command has run.
    auto options = std::make_shared<TitrateOptions>();
    titrate
        ->add_option("-o,--output", options->output,
                     "the file to write the titration to (CSV), its metadata to FILE.meta and its report beside it")
        ->type_name("FILE")
        ->required()
        ->check(NotEmpty("a file name"));
    titrate->add_flag("--force", options->force, "overwrite FILE when it holds data");
    titrate->add_flag("--append", options->append, "go on with the titration in FILE after its last reading")
        ->excludes("--force");
    titrate->add_option("--step", options->stepMl, "make Enter add ML of titrant")
        ->type_name("ML")
        ->check(DecimalNumber());
    titrate->add_option("--burette-ml", options->buretteMl, "ask before taking a volume past ML, the burette's")
        ->type_name("ML")
        ->check(DecimalNumber());
    // The check for a number comes first because std::stod in the second one throws on text that
    // is not a number.
    titrate
        ->add_option("--min-jump", options->minJump,
                     "report a jump that changes the pH by less than PH as a weak end point (default 0.4)")
        ->type_name("PH")
        ->check(DecimalNumber())
        ->check(Takes("a number of pH above 0", [](std::string& text) { return std::stod(text) > 0; }));
    titrate->add_option("--sample", options->sample, "what is titrated, for FILE.meta")->type_name("TEXT");
    titrate->add_option("--titrant", options->titrant, "the titrant, for FILE.meta")->type_name("TEXT");
    // Kept as text and used only for the metadata. The calculation takes --titrant-molar, so
    // giving this one alone yields no concentration of the sample.
    titrate
        ->add_option("--concentration", options->concentration, "the titrant's concentration in mol/L, for FILE.meta")
        ->type_name("MOLAR")
        ->check(DecimalNumber());
    CLI::Option* sampleMl =
        titrate->add_option("--sample-ml", options->amounts.sampleMl, "the sample's volume, for its concentration")
            ->type_name("ML")
            ->check(DecimalNumber());
    CLI::Option* titrantMolar = titrate
                                    ->add_option("--titrant-molar", options->amounts.titrantMolar,
                                                 "the titrant's concentration in mol/L, for the sample's")
                                    ->type_name("MOLAR")
                                    ->check(DecimalNumber());
    // Each needs the other, so the parser refuses one without the other: the concentration takes
    // both the volume of the sample and the strength of the titrant.
    sampleMl->needs(titrantMolar);
    titrantMolar->needs(sampleMl);
    titrate
        ->add_option("--ratio", options->amounts.ratio,
                     "mol of sample per mol of titrant at the first end point (default 1; 0.5 for H2SO4 with NaOH)")
        ->type_name("N")
        ->check(DecimalNumber());
    // A titration always waits for settled readings, so --stable only sets how, and must come with
    // a value. The order named for the help has to match the columns that AllChannels gives, since
    // the rates are assigned by position.
    AddSettleOptions(*titrate, options->settle, true,
                     "pH, mV, \xC2\xB0"
                     "C");
    AddDriverOptions(*titrate, options->choice);
    return {titrate, [options] {
                return WithDriver(
                    Name, options->choice, [&](const Driver& driver) { return Titrate(driver, *options); },
                    DriverUse::Readings);
            }};
}
