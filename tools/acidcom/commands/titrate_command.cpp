// SPDX-License-Identifier: MIT
// `acidcom titrate`: a titration by hand. The user adds titrant and types
// the volume; acidcom waits for a settled reading, writes its row, and at
// the end prints the equivalence points with their results and writes the
// report beside the file.
#include "commands.h"
#include "console.h"
#include "equivalence_points.h"
#include "file_name.h"
#include "log_columns.h"
#include "log_schema.h"
#include "option_checks.h"
#include "platform_texts.h"
#include "print_text.h"
#include "reading_output.h"
#include "sample_text.h"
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

#include <fmt/core.h>

namespace {

// Starts the messages on stderr and is the command name handed to WithDriver.
const std::string Name = "acidcom titrate";

// What the command line gives. A stepMl or buretteMl of 0 stands for an option not given. The
// titrant's concentration is here twice: as text in concentration, which goes to the metadata, and
// as a number in amounts, which the results are worked out from.
struct TitrateOptions {
    DriverChoice choice;
    std::string output;
    bool force = false, append = false;
    double stepMl = 0, buretteMl = 0, minJump = DefaultMinJumpPh;
    std::string sample, titrant, concentration;
    TitrationSample amounts;
    SettleSettings settle;
    CsvLocale csvLocale = CsvLocale::Point;
};

// A titration under way: its file, its rows so far, whether a reading failed.
struct TitrationRun {
    // The references point at locals and parameters of Titrate, which outlive the run; the
    // criteria are the run's own copy.
    const std::vector<Column>& columns;
    const std::vector<SettleCriterion> criteria;
    const TitrateOptions& options;
    const StopSignals& signals; // Ctrl-C ends the entries as q does
    // Null until Titrate has opened the file. Undo swaps it for a new stream, so nothing else may
    // keep a copy of the pointer.
    std::FILE* out;
    // In the order taken, the sample's row at 0 mL first. Each row keeps its text, from which Undo
    // writes the file again.
    std::vector<WrittenRow> rows;
    // Makes the exit status 1. It does not keep the equivalence points from being worked out at
    // the end.
    bool failed = false;
};

// The metadata: the meter's, how readings settle and the titration's own; no interval.
MetadataEntries TitrationMetadataOf(const Driver& driver, const TitrationRun& run) {
    MetadataEntries entries = LogMetadata({&driver}, run.options.sample, "", 0, std::chrono::system_clock::now());
    // LogMetadata is a log's, with a fixed interval between rows; here the rows come when the user
    // types, so that entry would mislead.
    std::erase_if(entries, [](const auto& entry) { return entry.first == Metadata.interval; });
    // Keeps the criteria the readings were held to beside the data, as the CSV has no place for
    // them.
    entries.emplace_back("settled", CriteriaText(run.columns, run.criteria));
    for (const auto& entry : TitrationEntries(run.options.sample, run.options.titrant, run.options.concentration))
        entries.push_back(entry);
    return entries;
}

// Writes lines of the file, in the spelling of --csv-locale.
bool Written(TitrationRun& run, const std::string& text) {
    // The flush after each write hands the row to the system before the next volume is asked for,
    // so a crash costs at most the row in hand and a full disk shows here. The locale's spelling
    // is put on only at this point: TakeRow keeps its rows unspelled, and Undo can send them
    // through again.
    if (std::fputs(SpellCsvLines(text, run.options.csvLocale).c_str(), run.out) != EOF && std::fflush(run.out) == 0)
        return true;
    Failure(Name, fmt::format("cannot write {}: {}", run.options.output, std::strerror(errno)));
    // Sets failed and returns false in one step: the assignment yields true, and the negation
    // turns it round.
    return !(run.failed = true);
}

// Waits for the settled reading after volume mL went in, and writes its row. False when the run must end.
bool TakeRow(TitrationRun& run, double volume) {
    const SettledSample settled = ReadSettled(run.columns, run.criteria, run.options.settle);
    // Without a value no row is written at all, and the run ends as failed; the rows before it
    // stay in the file.
    if (settled.noValue) {
        ReportNoValue(run.columns, settled.sample, Name, true);
        return !(run.failed = true);
    }
    // Neither settled nor out of time means that the user stopped the wait. The run ends without a
    // row and without being marked as failed, just as q ends it.
    if (!settled.progress.settled && !settled.progress.timedOut)
        return false;
    // Sorted by channel number (0 pH, 1 mV, 2 °C) and not by column, as the row's fields have
    // fixed places. NAN and -1 stand for a channel without a value or without known decimals.
    double values[3] = {NAN, NAN, NAN};
    std::array<int, 3> decimals{-1, -1, -1};
    for (size_t i = 0; i < run.columns.size(); ++i) {
        const auto channel = static_cast<size_t>(run.columns[i].channel);
        // The sample marks a missing value in its own way; it becomes NAN here, which the tests
        // below and the row rely on.
        values[channel] = HasValue(settled.sample.values[i]) ? settled.sample.values[i] : NAN;
        decimals[channel] = DecimalsOf(settled.sample, i);
    }
    // A reading that ran out of time gets NAN, which leaves settle_s empty in the file.
    const double took = settled.progress.settled ? settled.progress.elapsedSeconds : NAN;
    // Index 0 is the pH because Titrate asks for AllChannels, which starts with channel 0. Another
    // order of columns would put another channel's drift into drift_ph_min.
    const double drift = std::isnan(values[0]) ? NAN : settled.progress.verdicts[0].drift;
    const std::string row =
        WriteTitrationRow({settled.sample.time, volume, values[0], values[1], values[2], took, drift, decimals});
    // The row joins run.rows only after the file has taken it, so a failed write cannot leave a
    // row in the curve that the file may lack.
    if (!Written(run, row))
        return false;
    // Running out of time does not lose the point: the row is already written, without settle
    // time, and only the exit status and this line tell of it.
    if (!settled.progress.settled) {
        run.failed = true;
        Print(stderr, "{}: not settled within {}: {}; the row has no settle time\n", Name,
              SecondsText(static_cast<double>(run.options.settle.timeoutMs) / 1000),
              DriftText(run.columns, run.criteria, settled.progress));
    }
    // The text serves Undo; the volume, the pH and its decimals serve the curve.
    run.rows.push_back({row, volume, values[0], decimals[0]});
    // A volume of 12.5 shows as "12.50" after three spaces, so the rows line up. When stdout can
    // no longer be written the false ends the run, with the row already in the file.
    return WriteOutput(fmt::format("{:>8.2f} mL  {}  {}\n", volume, TextValues(run.columns, settled.sample),
                                   std::isnan(took) ? "not settled" : fmt::format("settled in {:.1f} s", took)));
}

// Takes back the last row: the file is written again without it.
void Undo(TitrationRun& run) {
    // The first row is the start of the curve at 0 mL and cannot be typed again, so it is never
    // taken back. It also means that rows.back() below still has a row to name.
    if (run.rows.size() <= 1) {
        Print(stderr, "{}: nothing to take back: the sample's row stays\n", Name);
        return;
    }
    // A copy, as the message at the end needs the volume after the row is gone.
    const WrittenRow taken = run.rows.back();
    run.rows.pop_back();
    // The whole text is put together in memory before the file is opened, since opening it with
    // "w" empties it.
    std::string text = WriteTitrationHeader();
    for (const WrittenRow& row : run.rows)
        text += row.text;
    std::string error;
    // The new stream is opened before the old one is closed: if that fails, run.out is still open
    // and Titrate can close it as usual.
    std::FILE* again = CreateOutputFile(run.options.output, "w", error);
    if (again == nullptr) {
        Failure(Name, error);
        run.failed = true;
        return;
    }
    // The old stream holds nothing unwritten, as Written flushes each time; otherwise this close
    // would put old text into the file just emptied.
    std::fclose(run.out);
    // The next readings go on through this stream, right after the rows written again.
    run.out = again;
    if (Written(run, text))
        Print(stderr, "{}: took back the reading at {} mL; the last is at {} mL\n", Name, FormatNumber(taken.volume),
              FormatNumber(run.rows.back().volume));
}

// A line typed; false when the input ended or Ctrl-C came.
bool Typed(const TitrationRun& run, std::string& line, bool asking) {
    // ReadLine tells a line, a stop signal and the end of the input apart; for the callers the
    // last two are the same, an end of the entries.
    const StopSignals::Input input = run.signals.ReadLine(line);
    if (input == StopSignals::Input::Stopped && asking)
        Print(stderr, "\n"); // the prompt's line ends
    return input == StopSignals::Input::Line;
}

// The entries, one a line, until q, the end of the input, Ctrl-C or a run that must end.
void TakeEntries(TitrationRun& run, bool asking) {
    std::string line;
    for (;;) {
        // Only a person at a terminal gets the prompt; entries from a pipe or a file are read
        // without it. With a step of 0.5 it offers "Enter adds 0.5, ", and without a step that
        // part is left out.
        if (asking)
            Print(stderr, "volume in mL ({}+ML adds, u takes back, q ends): ",
                  run.options.stepMl > 0 ? fmt::format("Enter adds {}, ", run.options.stepMl) : "");
        if (!Typed(run, line, asking))
            return;
        // The base for entries that add: after a reading at 12.5 mL, "+0.5" means 13 mL in all.
        // Taken afresh on every pass, because an undo moves it back.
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
        // A refused line costs nothing: no row is written, the reason is shown, and the loop asks
        // again.
        if (entry.kind == EntryKind::Refused) {
            Print(stderr, "{}: {}\n", Name, entry.problem);
            continue;
        }
        // Collected anew for each entry from the rows that still stand, so a reading taken back no
        // longer counts in the judgement of the next volume.
        std::vector<double> volumes;
        for (const WrittenRow& row : run.rows)
            volumes.push_back(row.volume);
        // An empty answer means that the volume looks plausible. A doubtful one is not refused,
        // since the user may have meant it, but it needs a yes first.
        if (const std::string doubt = VolumeDoubt(entry.volume, volumes, run.options.stepMl, run.options.buretteMl);
            !doubt.empty()) {
            Print(stderr, "{}: {}: take it? (y/N) ", Name, doubt);
            // The answer is the next line of the input even when that is no terminal, so a script
            // has to give one after a doubtful volume. Ctrl-C or the end of the input at this
            // question ends the run with the volume not taken.
            std::string answer;
            if (!Typed(run, answer, asking))
                return;
            // Just "y" and "yes" in small letters count; Enter alone declines, as the (y/N)
            // promises.
            if (answer != "y" && answer != "yes") {
                Print(stderr, "{}: not taken\n", Name);
                continue;
            }
        }
        // False covers a meter without value, a failed write and Ctrl-C during the wait;
        // run.failed tells Titrate which endings count as failures.
        if (!TakeRow(run, entry.volume))
            return;
    }
}

// Works from the rows in memory, so after --append the curve has the earlier readings too. The run
// is const here: trouble with the curve or the report is told on stderr and leaves the exit status
// as the readings made it.
void PrintEquivalencePoints(const TitrationRun& run, const Driver& driver) {
    std::vector<double> volumes, ph;
    std::vector<int> phDecimals;
    // Fills three lists that run in step, one entry for each point of the curve.
    CurveOfRows(run.rows, volumes, ph, phDecimals);
    const int decimals = CurveDecimals(phDecimals);
    std::vector<EquivalencePoint> points;
    std::string error;
    // False means that the curve could not be searched at all, for the reason in error. Then there
    // is no report either.
    if (!FindEquivalencePoints(volumes, ph, points, error, run.options.minJump)) {
        Print(stderr, "{}: no equivalence point: {}\n", Name, error);
        return;
    }
    // Here the search worked and found nothing. The function goes on, because the report still
    // shows the curve.
    if (points.empty())
        Print(stderr, "{}: no equivalence point: the curve has no jump\n", Name);
    // One result for each point, in the same order, which the loop below and the report rely on.
    const std::vector<TitrationResult> results = TitrationResults(volumes, ph, points, run.options.amounts);
    for (size_t i = 0; i < points.size(); ++i)
        WriteOutput(ResultText(points[i], results[i], decimals) + "\n");
    const std::string report = TitrationReportPath(run.options.output);
    // Opened in binary, so that Windows does not change the line ends of the page.
    std::FILE* page = CreateOutputFile(report, "wb", error);
    if (page == nullptr) {
        Failure(Name, "the report: " + error);
        return;
    }
    const std::string html =
        RenderTitrationReport(volumes, ph, phDecimals, points, results, TitrationMetadataOf(driver, run),
                              run.options.sample.empty() ? "Titration" : run.options.sample);
    // The outcome is kept instead of returned on, because the page has to be closed either way.
    const bool written = std::fputs(html.c_str(), page) != EOF;
    // The close stands first in the condition so that it runs after a failed write too. It also
    // writes out what is still buffered, so a full disk may show only here.
    if (std::fclose(page) != 0 || !written)
        Failure(Name, fmt::format("cannot write the report {}", report));
}

// Runs the titration from the checks to the report. Whatever can be refused is refused before the
// output file is opened, as opening it for a new run empties it. After that each way the entries
// can end, q, the end of the input, Ctrl-C or a failure, leads to the same close and the same
// evaluation of the rows so far.
int Titrate(const Driver& driver, const TitrateOptions& options) {
    // The report beside the log too, before anything is written.
    for (const std::string& file : {options.output, SidecarPath(options.output), TitrationReportPath(options.output)}) {
        if (const std::string problem = FileNameProblem(file); !problem.empty())
            return Failure(Name, problem);
    }
    std::error_code unknown;
    // For a missing file file_size sets the error and returns the largest number there is, which
    // is above 0, so the size alone would say that the file holds data. The error must be tested
    // second, since the call is what sets it.
    const bool holds = std::filesystem::file_size(FilePath(options.output), unknown) > 0 && !unknown;
    // An empty or missing file needs neither flag; only data already there has to be spoken for.
    if (!options.force && !options.append && holds)
        return Failure(Name, fmt::format("{} holds data already: --append goes on with it, --force overwrites it",
                                         options.output));
    // All three channels, in the order pH, mV, °C: TakeRow counts on the pH being first.
    const std::vector<Column> columns = DescribeChannels(driver, AllChannels);
    const StopSignals signals;
    // The stream stays null until the checks below have passed; the initialisers follow the order
    // of the fields.
    TitrationRun run{columns, SettleCriteria(columns, options.settle), options, signals, nullptr, {}, false};
    if (const std::string problem = SettleProblem(run.criteria, options.settle); !problem.empty())
        return Failure(Name, problem);
    std::string error;
    // --append on an empty or missing file is simply a new titration, with its header and the
    // sample's reading.
    const bool resuming = options.append && holds;
    // The earlier rows are needed in memory for the next "+ML", for Undo and for the curve at the
    // end, so a file that cannot be read stops the run before anything is added to it.
    if (resuming && !ReadTitrationRows(options.output, options.csvLocale, run.rows, error))
        return Failure(Name, error);
    // Only a new run writes the metadata; a resumed one keeps what the first part wrote. It comes
    // before the data file is opened, so a failure here leaves an old FILE as it was.
    if (!resuming && !WriteSidecar(SidecarPath(options.output), TitrationMetadataOf(driver, run), {}, false, error))
        return Failure(Name, error);
    // "a" puts new rows after the old ones; "w" starts over, which is reached with data in the
    // file only through --force.
    run.out = CreateOutputFile(options.output, resuming ? "a" : "w", error);
    if (run.out == nullptr)
        return Failure(Name, error);
    // Asked of stdin and not of stderr: what matters is whether a person types the entries.
    const bool asking = IsTerminal(stdin);
    if (resuming) {
        Print(stderr, "{}: going on after {} readings, the last at {} mL\n", Name, run.rows.size(),
              FormatNumber(run.rows.back().volume));
        // The sample's own reading is in the file already, so the run goes straight to the next
        // volume.
        TakeEntries(run, asking);
    } else if (Written(run, WriteTitrationHeader()) && TakeRow(run, 0)) {
        // The sample itself, before any titrant.
        TakeEntries(run, asking);
    }
    // Closed before the evaluation, so that the data is complete on its own whatever happens to
    // the report.
    if (std::fclose(run.out) != 0)
        return Failure(Name, fmt::format("cannot write {}: {}", options.output, std::strerror(errno)));
    PrintEquivalencePoints(run, driver);
    // An interrupted run with good readings still ends with 0; one reading that did not settle, or
    // a failed write, makes it 1.
    return run.failed ? ExitFailure : ExitOk;
}

// ACIDCOM_END_OF_INPUT is joined into the description at compile time and so must be a string
// literal on each platform.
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
             "that changes it by less than --min-jump is reported as weak, with the reason. The point is the steepest "
             "step of the jump, refined to where the second derivative crosses zero and kept inside that step; a "
             "polyprotic acid gives one per jump. The j-th point "
             "gives the sample's concentration as RATIO x MOLAR x volume / (j x SAMPLE-ML), within the point's "
             "uncertainty (half its step of titrant), and the pH halfway to it, the pKa of a weak acid or base.",
    .exitStatus = "0 when every reading settled, 1 when one did not, the meter gave no value or FILE could not be "
                  "written, 2 for a usage error",
    .examples = {"acidcom titrate -o run.csv --step 0.5 --sample \"vinegar, 10 mL\" --titrant NaOH --concentration 0.1 "
                 "--sample-ml 10 --titrant-molar 0.1",
                 "acidcom titrate -o run.csv --append", "acidcom plot run.csv"},
};

} // namespace

Command SetUpTitrate(CLI::App& acidcom) {
    CLI::App* titrate = AddCommand(acidcom, Help);
    // Shared between the option bindings, which write into it during parsing, and the callback,
    // which reads it after this function has returned.
    auto options = std::make_shared<TitrateOptions>();
    titrate
        ->add_option("-o,--output", options->output,
                     "the file to write the titration to (CSV), its metadata to FILE.meta and its report beside it")
        ->type_name("FILE")
        ->required()
        ->check(NotEmpty("a file name"));
    titrate->add_flag("--force", options->force, "overwrite FILE when it holds data");
    // Going on with a file and overwriting it contradict each other, so giving both is refused at
    // parsing and Titrate never has to choose.
    titrate->add_flag("--append", options->append, "go on with the titration in FILE after its last reading")
        ->excludes("--force");
    // Left out, the step stays 0, and the prompt then offers nothing for a bare Enter.
    titrate->add_option("--step", options->stepMl, "make Enter add ML of titrant")
        ->type_name("ML")
        ->check(DecimalNumber());
    titrate->add_option("--burette-ml", options->buretteMl, "ask before taking a volume past ML, the burette's")
        ->type_name("ML")
        ->check(DecimalNumber());
    // The order of the two checks matters: CLI11 runs them as added and stops at the first that
    // fails, so std::stod, which throws on text without a number, sees only decimal numbers. The
    // second check then refuses 0.
    titrate
        ->add_option("--min-jump", options->minJump,
                     "report a jump that changes the pH by less than PH as a weak end point (default 0.4)")
        ->type_name("PH")
        ->check(DecimalNumber())
        ->check(Takes("a number of pH above 0", [](std::string& text) { return std::stod(text) > 0; }));
    titrate->add_option("--sample", options->sample, "what is titrated, for FILE.meta and the chart's title")
        ->type_name("TEXT");
    titrate->add_option("--titrant", options->titrant, "the titrant, for FILE.meta")->type_name("TEXT");
    // Kept as text and only copied to the metadata; giving it does not make acidcom work out the
    // sample's concentration, which takes --titrant-molar.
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
    // Each is useless without the other, as both are in the formula of the help: with 0.1 mol/L
    // titrant, a first point at 8.5 mL, a 10 mL sample and a ratio of 1, the sample has 1 x 0.1 x
    // 8.5 / (1 x 10) = 0.085 mol/L. Tying them both ways makes one alone a usage error.
    sampleMl->needs(titrantMolar);
    titrantMolar->needs(sampleMl);
    titrate
        ->add_option("--ratio", options->amounts.ratio,
                     "mol of sample per mol of titrant at the first end point (default 1; 0.5 for H2SO4 with NaOH)")
        ->type_name("N")
        ->check(DecimalNumber());
    // With true, --stable always needs its value: a titration waits for settled readings in any
    // case, so the bare flag would say nothing. There is no channel option here, so the order of
    // the rates is spelled out.
    AddSettleOptions(*titrate, options->settle, true,
                     "pH, mV, \xC2\xB0"
                     "C");
    AddCsvLocaleOption(*titrate, options->csvLocale);
    AddDriverOptions(*titrate, options->choice);
    // The outer lambda owns a share of the options; the inner one may refer to it, as it is used
    // while the outer call is still running.
    return {titrate, [options] {
                return WithDriver(
                    Name, options->choice, [&](const Driver& driver) { return Titrate(driver, *options); },
                    DriverUse::Readings);
            }};
}
