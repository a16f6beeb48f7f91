/*
 * Draws a logged CSV table as an SVG chart. Plot reads the log and its sidecar into a table,
 * settles the title and the output path, and passes the rendered SVG to WriteChart. A problem in
 * any of these steps ends the command with a failure status, and nothing is written unless the log
 * was parsed and holds at least one reading.
 */
#include "command_line.h"
#include "commands.h"
#include "log_file.h"
#include "option_checks.h"
#include "svg_chart.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <fmt/core.h>

namespace {

const std::string Name = "acidcom plot";

struct PlotOptions {
    std::string input;
    std::string output; // empty: LOG.svg beside the log
    std::string title;  // empty: the log's title
};

// Standard input has no path and therefore no sidecar. For a file, the parse alone decides the
// result: the sidecar is read after it and cannot turn a failure into a success.
bool ReadLog(const std::string& input, LogTable& table, std::string& error) {
    if (input == "-")
        return ParseLogTable(std::cin, "standard input", table, error);
    std::ifstream in(input);
    if (!in) {
        error = fmt::format("cannot open {}: {}", input, std::strerror(errno));
        return false;
    }
    const bool parsed = ParseLogTable(in, input, table, error);
    ReadSidecar(input, table);
    return parsed;
}

int WriteChart(const std::string& output, const std::string& svg) {
    if (output == "-") // a failed write is told at the end of the command
        return WriteOutput(svg) ? ExitOk : ExitFailure;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out)
        return Failure(Name, fmt::format("cannot create {}: {}", output, std::strerror(errno)));
    out << svg;
    // The stream buffers, so a full disk may show only when close flushes the rest; the state is
    // therefore tested again after it.
    out.close();
    if (!out)
        return Failure(Name, fmt::format("cannot write {}: {}", output, std::strerror(errno)));
    return ExitOk;
}

int Plot(const PlotOptions& options) {
    LogTable table;
    std::string error;
    if (!ReadLog(options.input, table, error))
        return Failure(Name, error);
    if (table.times.empty())
        return Failure(Name, options.input + " holds no readings to plot");
    std::string title = options.title;
    // The first title that is not empty wins: the option, the log's own, then the file name
    // without its directories, so "runs/a.csv" gives "a.csv".
    if (title.empty()) {
        const auto logTitle = table.metadata.find("title");
        title = logTitle != table.metadata.end() && !logTitle->second.empty()
                    ? logTitle->second
                    : std::filesystem::path(options.input).filename().string();
    }
    // "runs/a.csv" becomes "runs/a.svg", and a chart already there is overwritten. A "-" never
    // gets here without an output, as the check in SetUpPlot refuses it.
    const std::string output = options.output.empty()
                                   ? std::filesystem::path(options.input).replace_extension(".svg").string()
                                   : options.output;
    return WriteChart(output, RenderChart(table, title));
}

// The literal is split after \xB0 because a hex escape takes in every hex digit that follows, and
// the C of the unit is one.
const CommandHelp Help{
    .name = "plot",
    .summary = "draw a CSV log as an SVG line chart",
    .description = "Draw a CSV log written by 'acidcom log' as an SVG line chart: one panel per channel (pH, potential "
                   "in mV, temperature in \xC2\xB0"
                   "C) over a shared time axis.",
    .notes = "A reading without value breaks the line. LOG.csv may be '-' for standard input.",
    .exitStatus =
        "0 when the chart was written, 1 when the log could not be read or the chart not written, 2 for a usage error",
    .examples = {"acidcom plot titration.csv -o titration.svg"},
};

} // namespace

Command SetUpPlot(CLI::App& acidcom) {
    CLI::App* plot = AddCommand(acidcom, Help);
    // The parser fills the options after this function has returned, so they live in a shared_ptr
    // that the command's lambda keeps alive.
    auto options = std::make_shared<PlotOptions>();
    CLI::Option* input =
        plot->add_option("LOG.csv", options->input, "the CSV log written by 'acidcom log'")->required();
    CLI::Option* output =
        plot->add_option("-o,--output", options->output,
                         "write the SVG to FILE (default: LOG.svg beside the log; '-' for standard output)")
            ->type_name("FILE")
            ->check(NotEmpty("a file name ('-' for standard output)"));
    // The check on the log below looks at another option. CLI11 runs validators once it has taken
    // in the whole command line, so -o may also stand after the "-".
    plot->add_option("--title", options->title, "title of the chart (default: the log's title)")->type_name("TEXT");
    // Standard input has no name to put .svg after.
    input->check(CLI::Validator(
        [output](std::string& log) {
            return log == "-" && output->empty() ? "a log from standard input needs --output" : "";
        },
        ""));
    return {plot, [options] { return Plot(*options); }};
}
