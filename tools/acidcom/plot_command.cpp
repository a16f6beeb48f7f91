#include "command_line.h"
#include "commands.h"
#include "log_file.h"
#include "svg_chart.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

const char PlotHelp[] = "Usage: acidcom plot [OPTIONS] LOG.csv\n"
                        "Draw a CSV log written by 'acidcom log' as an SVG line chart: one panel per\n"
                        "channel (pH, potential in mV, temperature in \xC2\xB0"
                        "C) over a shared time axis.\n"
                        "\n"
                        "Options:\n"
                        "  -o, --output FILE   write the SVG to FILE (default: LOG.svg beside the log;\n"
                        "                      '-' for standard output)\n"
                        "      --title TEXT    title of the chart (default: the log's title)\n"
                        "  -h, --help          show this help and exit\n"
                        "\n"
                        "A reading without value breaks the line. LOG.csv may be '-' for standard input.\n"
                        "\n"
                        "Exit status: 0 when the chart was written, 1 when the log could not be read\n"
                        "or the chart not written, 2 for a usage error.\n"
                        "\n"
                        "Example:\n"
                        "  acidcom plot titration.csv -o titration.svg\n";

} // namespace

int RunPlot(int argc, char** argv) {
    const std::string command = argv[0];
    enum { TitleOption = 1000 };
    const std::vector<option> options = JoinOptions({{
        {"output", required_argument, nullptr, 'o'},
        {"title", required_argument, nullptr, TitleOption},
        {"help", no_argument, nullptr, 'h'},
    }});
    std::string output, title;
    int letter;
    while ((letter = getopt_long(argc, argv, "o:h", options.data(), nullptr)) != -1) {
        switch (letter) {
        case 'o':
            if (*optarg == '\0')
                return UsageError(command, "--output needs a file name ('-' for standard output)");
            output = optarg;
            break;
        case TitleOption:
            title = optarg;
            break;
        case 'h':
            std::fputs(PlotHelp, stdout);
            return ExitOk;
        default:
            return BadOption(command);
        }
    }
    if (optind == argc)
        return UsageError(command, "which log? give the CSV file written by 'acidcom log'");
    if (argc - optind > 1)
        return UsageError(command, "one log at a time, not also '" + std::string(argv[optind + 1]) + "'");
    const std::string input = argv[optind];
    if (output.empty()) {
        if (input == "-")
            return UsageError(command, "a log from standard input needs --output");
        output = std::filesystem::path(input).replace_extension(".svg").string();
    }

    LogTable table;
    std::string error;
    if (input == "-") {
        if (!ParseLogTable(std::cin, "standard input", table, error))
            return Failure(command, error);
    } else {
        std::ifstream in(input);
        if (!in)
            return Failure(command, "cannot open " + input + ": " + std::strerror(errno));
        if (!ParseLogTable(in, input, table, error))
            return Failure(command, error);
    }
    if (table.times.empty())
        return Failure(command, input + " holds no readings to plot");
    if (title.empty()) {
        const auto logTitle = table.metadata.find("title");
        title = logTitle != table.metadata.end() && !logTitle->second.empty()
                    ? logTitle->second
                    : std::filesystem::path(input).filename().string();
    }
    const std::string svg = RenderChart(table, title);
    if (output == "-") // a failed write is told at the end of the command
        return WriteOutput(svg) ? ExitOk : ExitFailure;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out)
        return Failure(command, "cannot create " + output + ": " + std::strerror(errno));
    out << svg;
    out.close();
    if (!out)
        return Failure(command, "cannot write " + output + ": " + std::strerror(errno));
    return ExitOk;
}
