// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "commands.h"
#include "file_name.h"
#include "log_reader.h"
#include "option_checks.h"
#include "platform_texts.h"
#include "png_image.h"
#include "svg_chart.h"
#include "titration_chart.h"
#include "titration_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <fmt/core.h>

namespace {

const std::string Name = "acidcom plot";
constexpr size_t ShownWarnings = 10; // a log damaged all through would flood the terminal

// The order matters: SetUpPlot turns "svg" into "1" and "png" into "2", and the parser stores
// these numbers as the enum. Unset has to stay 0 and differ from both, since Plot then goes by the
// output name.
enum class ChartFormat { Unset, Svg, Png };

// The empty defaults are meaningful: Plot and ChoosePanels replace them with values taken from the
// log and its name.
struct PlotOptions {
    std::string input;
    std::string output; // empty: LOG.svg or LOG.png beside the log
    std::string title;  // empty: the log's title
    ChartFormat format = ChartFormat::Unset;
    std::vector<std::string> channels; // empty: every column
};

// The columns that the words choose, in their order: a channel by any of its
// words ("ph", "t", "2" ...: of every meter in the log) or a column as the log
// names it.
bool ChoosePanels(const LogContents& log, const std::vector<std::string>& words, std::vector<size_t>& panels,
                  std::string& error) {
    // The condition on words makes this loop run only when no channel was asked for; it then takes
    // the columns in the order of the log, and the loop below has nothing to do.
    for (size_t i = 0; words.empty() && i < log.columns.size(); ++i)
        panels.push_back(i);
    // Each word is a copy, because it is lowercased and rewritten to the log's own spelling before
    // it is compared.
    for (std::string word : words) {
        // The character is taken as unsigned because tolower is undefined for negative values,
        // which the bytes of non-ASCII text can have where char is signed.
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        // "com1_t" as "t" of COM1's meter.
        std::string rest;
        // The prefix is what remains in front of rest: "com1_t" has six characters and its rest
        // "t" one, so the first five, "com1_", are kept.
        const std::string prefix = ReadMeterPrefix(word, rest) ? word.substr(0, word.size() - rest.size()) : "";
        // Without a prefix the whole word is looked up, whatever ReadMeterPrefix left in rest.
        rest = prefix.empty() ? word : rest;
        const int channel = ChannelOfWord(rest);
        // A known channel word is replaced by its key, so "com1_t" becomes "com1_celsius". A
        // negative channel means an unknown word, which is kept as typed and may still match a
        // column by name.
        word = prefix + (channel < 0 ? rest : Channels[channel].key);
        const size_t before = panels.size();
        // A key matches one meter's column and a kind matches that channel of each meter, so "ph"
        // takes both com1_ph and com2_ph. Panels follow the order of the words and, within a word,
        // that of the log: "com2_ph,ph" puts com2_ph first and com1_ph after it.
        for (size_t i = 0; i < log.columns.size(); ++i) {
            const bool chosen = log.columns[i].key == word || log.columns[i].kind == word;
            if (chosen && std::find(panels.begin(), panels.end(), i) == panels.end())
                panels.push_back(i);
        }
        if (panels.size() == before) {
            std::string keys;
            for (const LogColumn& column : log.columns)
                keys += (keys.empty() ? "" : ", ") + column.key;
            error = fmt::format("the log has no column \"{}\"; its columns: {}", word, keys);
            return false;
        }
    }
    return true;
}

int WriteChart(const std::string& output, ChartFormat format, const std::string& svg) {
    std::string png;
    std::string error;
    // The image is rendered before the output file is created, so a failed rendering does not cost
    // the user a chart that is already there.
    if (format == ChartFormat::Png && !RenderPng(svg, png, error))
        return Failure(Name, error);
    const std::string& chart = format == ChartFormat::Png ? png : svg;
    if (output == "-") // a failed write is told at the end of the command
        return WriteOutput(chart) ? ExitOk : ExitFailure;
    // Binary mode, because translating line ends would damage a PNG on platforms that do so in
    // text mode.
    std::FILE* out = CreateOutputFile(output, "wb", error);
    if (out == nullptr)
        return Failure(Name, error);
    const bool written = std::fwrite(chart.data(), 1, chart.size(), out) == chart.size();
    // fclose stands first in the condition so that the file is closed even when the write fell
    // short. It can also bring to light an error in data that was still buffered.
    if (std::fclose(out) != 0 || !written)
        return Failure(Name, fmt::format("cannot write {}: {}", output, std::strerror(errno)));
    return ExitOk;
}

void WarnOfSkippedLines(const std::vector<std::string>& warnings) {
    // With 12 warnings, ten are printed in full and the last line says "2 more lines skipped".
    for (size_t i = 0; i < std::min(warnings.size(), ShownWarnings); ++i)
        Print(stderr, "{}: warning: {}\n", Name, warnings[i]);
    if (warnings.size() > ShownWarnings)
        Print(stderr, "{}: warning: {} more lines skipped\n", Name, warnings.size() - ShownWarnings);
}

std::string TitleOf(const PlotOptions& options, const LogContents& log) {
    return options.title.empty() ? ChartTitle(log, options.input) : options.title;
}

// Takes the options by value because it settles the format in its own copy.
int Plot(PlotOptions options) {
    LogContents log;
    std::string error;
    std::vector<size_t> panels;
    // Both readers fill the log and return false with the reason in error. "-" selects standard
    // input, which is given a readable name for messages.
    if (!(options.input == "-" ? ReadLog(std::cin, "standard input", log, error)
                               : ReadLogFile(options.input, log, error)))
        return Failure(Name, error);
    // Told before the check for an empty log, so that a user whose lines were all skipped sees why
    // no readings are left.
    WarnOfSkippedLines(log.warnings);
    if (log.times.empty())
        return Failure(Name, options.input + " holds no readings to plot");
    if (!ChoosePanels(log, options.channels, panels, error))
        return Failure(Name, error);
    if (options.format == ChartFormat::Unset) {
        // Looks at --output only. Without one the extension is empty, which gives SVG, as does a
        // name with another extension.
        const std::string extension = Utf8Name(FilePath(options.output).extension());
        options.format = extension == ".png" || extension == ".PNG" ? ChartFormat::Png : ChartFormat::Svg;
    }
    // Needs the format settled above: "run.csv" becomes "run.svg" or "run.png" in the same folder.
    // A name that was typed is used as it is. Standard input, which has no name to derive one
    // from, is refused during parsing when --output is absent.
    const std::string output = options.output.empty()
                                   ? Utf8Name(FilePath(options.input)
                                                  .replace_extension(options.format == ChartFormat::Png ? ".png" : ".svg"))
                                   : options.output;
    int status = ExitOk;
    // A titration is drawn from the log as a whole and does not use the chosen panels, although
    // the channel words have been checked by then. Only this way of rendering can report an error.
    if (IsTitration(log)) {
        std::string chart;
        if (!RenderTitrationLog(log, TitleOf(options, log), chart, error))
            return Failure(Name, error);
        status = WriteChart(output, options.format, chart);
    } else {
        status = WriteChart(output, options.format, RenderChart(log, panels, TitleOf(options, log)));
    }
    // Not said when the chart itself went to standard output, where the line would end up inside
    // the image data.
    if (status == ExitOk && output != "-")
        Print(stdout, "{}: wrote {}\n", Name, output);
    return status;
}

// As in the help of the log command, the literal is broken after \xB0 so that the C of the unit is
// not read as another digit of the escape.
const CommandHelp Help{
    .name = "plot",
    .summary = "draw a log as a line chart, SVG or PNG",
    .description = "Draw a log written by 'acidcom log' (CSV or JSON lines) as a line chart, SVG or PNG: one panel per "
                   "channel (pH, potential in mV, temperature in \xC2\xB0"
                   "C; of each meter in a log of two) over a shared time axis.",
    .notes = "Lines break where a reading has no value, at each restart of the log (the 'restarted' note, or a "
             "'# restarted:' line before a row; a dashed line marks it) and where the readings stop for longer than "
             "3 of the log's usual intervals (the median step between its rows), so that no line joins two runs; "
             "rows noted late are left out, as their values may be the replies to other "
             "queries, and the subtitle counts them (and counts as readings only the rows with a value). On success, "
             "acidcom plot says on stdout which file it wrote. The title and device come from the log's '#' lines or "
             "from LOG.meta beside it. Times are read as acidcom writes them (UTC without offset, "
             "or with an offset) and as a spreadsheet saves them back ('2026-12-22 06:37:33': with or without "
             "decimals, T or a space, with or without an offset or Z). A PNG is the SVG rendered at the same size. A "
             "titration ('acidcom titrate') is drawn as pH against the volume added, with dpH/dV in a second panel "
             "and its equivalence points marked. A line that cannot be read is skipped with a warning naming its line "
             "number; the chart is still drawn. LOG may be '-' for standard input.",
    .exitStatus = "0 when the chart was written (lines skipped or not), 1 when the log could not be read or the chart "
                  "not written, 2 for a usage error",
    .examples = {"acidcom plot titration.csv",
                 "acidcom plot titration.csv -o " ACIDCOM_CHART_EXAMPLE " --channels ph,t"},
};

} // namespace

Command SetUpPlot(CLI::App& acidcom) {
    CLI::App* plot = AddCommand(acidcom, Help);
    // Filled during parsing, after this function has returned; the lambda at the end shares it and
    // so keeps it alive.
    auto options = std::make_shared<PlotOptions>();
    CLI::Option* input =
        plot->add_option("LOG", options->input, "the log that 'acidcom log' wrote, CSV or JSON lines")->required();
    // Kept in a variable because the check on LOG below has to ask whether --output was given.
    CLI::Option* output =
        plot->add_option("-o,--output", options->output,
                         "write the chart to FILE (default: the log's name with .svg or .png in place of its "
                         "extension, beside the log; '-' for standard output); a name ending in .png gives a PNG")
            ->type_name("FILE")
            ->check(NotEmpty("a file name ('-' for standard output)"));
    // The words are turned into the numbers of ChartFormat, which the parser then converts; the
    // two lists must be changed together.
    plot->add_option("-f,--format", options->format, "svg or png (default: by the name of --output, else svg)")
        ->type_name("FORMAT")
        ->transform(OneOf({{"svg", "1"}, {"png", "2"}}));
    // The delimiter splits one argument into several entries, so "ph,t" arrives as two words;
    // ChoosePanels checks them later, as only the log knows its columns.
    plot->add_option("-c,--channels,--channel", options->channels,
                     "the panels to draw, in this order, separated by commas: ph, mv, t (or 0, 1, 2: that channel of "
                     "every meter in the log), or a column as "
                     "the log names it (com1_ph, or com1_t as t is for celsius); default: every channel of the log")
        ->type_name("LIST")
        ->delimiter(',')
        ->check(NotEmpty("a channel"));
    plot->add_option("--title", options->title, "title of the chart (default: the log's title)")->type_name("TEXT");
    // Standard input has no name to put .svg after.
    input->check(CLI::Validator(
        [output](std::string& log) {
            // A validator accepts the value by returning an empty text; anything else is the error
            // shown to the user. Plot relies on this check when it derives the output name from
            // the input.
            return log == "-" && output->empty() ? "a log from standard input needs --output" : "";
        },
        ""));
    // Plot gets a copy of the options, so what it settles for itself does not reach the shared
    // object.
    return {plot, [options] { return Plot(*options); }};
}
