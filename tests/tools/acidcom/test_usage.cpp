// SPDX-License-Identifier: MIT
// What acidcom says when it is called wrongly, and its --help.
#include "log_schema.h"
#include "option_checks.h"
#include "param_names.h"
#include "run_acidcom.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Calls acidcom wrongly and checks that it exits with 2, keeps standard output empty and explains
// itself on standard error; then checks the text and layout of its help. Each Misuse row drives
// one run of the parameterised test, which compares the first line of the error with the message
// and the last with the pointer to the help. The help tests run the commands in CommandNames and
// measure columns with DescriptionColumn. The last tests start no program: they call
// ParseDurationMs and IsLogFileName directly with tables of accepted and refused texts.
struct Misuse {
    const char* name;
    std::vector<std::string> arguments;
    std::string message; // the first line of stderr
    std::string command; // whose --help the last line points to
};

// Lets GoogleTest print a failing row by its name rather than as raw bytes.
void PrintTo(const Misuse& c, std::ostream* out) { *out << c.name; }

class CliUsage : public testing::TestWithParam<Misuse> {};

// Asking for help does not hide the wrong command: the status is 2 and the text goes to standard
// error. The wording also differs from that for the same name without --help, which the table
// below holds.
TEST(CliUsageOfHelp, HelpOfACommandThatDoesNotExistSaysSoAndListsTheCommands) {
    for (const char* help : {"--help", "-h"}) {
        const RunResult run = RunAcidcom({"frobnicate", help});
        EXPECT_EQ(run.status, 2) << help;
        EXPECT_EQ(run.out, "") << help;
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_GE(lines.size(), 2u) << run.err;
        EXPECT_EQ(lines.front(), "acidcom: 'frobnicate' is no command of acidcom");
        // The line break, the two blanks before the name and the blank after it make this match an
        // entry of the list, not the word inside a sentence or the start of a longer name.
        for (const char* command : {"read", "log", "titrate", "plot"})
            EXPECT_NE(run.err.find(fmt::format("\n  {} ", command)), std::string::npos) << command << " is not listed";
    }
}

TEST_P(CliUsage, ExitsWithTwoAndPointsToHelp) {
    const RunResult run = RunAcidcom(GetParam().arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // With two lines or more, the first and the last are different lines, so the cause and the
    // pointer to help are checked separately. What stands between them is left open.
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines.front(), GetParam().message);
    EXPECT_EQ(lines.back(), "Try '" + GetParam().command + " --help'.");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CliUsage,
    testing::Values(
        Misuse{"UnknownCommand", {"frobnicate"}, "acidcom: unknown command 'frobnicate'", "acidcom"},
        Misuse{"OptionBeforeCommand",
               {"--device", "/dev/ttyS0", "read"},
               "acidcom: unknown option '--device'; options come after a command",
               "acidcom"},
        Misuse{"UnknownOption", {"read", "--bogus"}, "acidcom read: unknown option '--bogus'", "acidcom read"},
        Misuse{"MissingValue", {"log", "--interval"}, "acidcom log: --interval needs a value: TIME", "acidcom log"},
        Misuse{"BadFormat",
               {"read", "--format", "xml"},
               "acidcom read: --format: takes text, csv or json, not 'xml'",
               "acidcom read"},
        Misuse{"BadChannel",
               {"read", "-c", "ph,redox"},
               "acidcom read: --channel: takes ph, mv, t or 0, 1, 2, separated by commas, not 'ph,redox'",
               "acidcom read"},
        Misuse{"BadPort", {"info", "--port", "3"}, "acidcom info: --port: takes 1 or 2, not '3'", "acidcom info"},
        Misuse{"ZeroInterval",
               {"log", "--interval", "0"},
               "acidcom log: --interval: takes a time such as 2, 0.5s, 500ms, 10m, 1h or 1h30m, not '0'",
               "acidcom log"},
        Misuse{"BadDurationUnit",
               {"log", "--duration", "5 days"},
               "acidcom log: --duration: takes a time such as 2, 0.5s, 500ms, 10m, 1h or 1h30m, not '5 days'",
               "acidcom log"},
        Misuse{"DurationOfUnitsOutOfOrder",
               {"log", "--duration", "30m1h"},
               "acidcom log: --duration: takes a time such as 2, 0.5s, 500ms, 10m, 1h or 1h30m, not '30m1h'",
               "acidcom log"},
        Misuse{"NegativeCount",
               {"log", "-n", "-3"},
               "acidcom log: --count: takes a whole number of 1 or more, not '-3'",
               "acidcom log"},
        Misuse{"StrayArgument", {"read", "COM2"}, "acidcom read: unexpected argument 'COM2'", "acidcom read"},
        Misuse{"UrlWithoutPort",
               {"read", "--device", "rfc2217://lab-box"},
               "acidcom read: --device: rfc2217://lab-box: port missing",
               "acidcom read"},
        Misuse{"UrlOfUnknownScheme",
               {"info", "-d", "telnet://lab-box:23"},
               "acidcom info: --device: telnet://lab-box:23: unknown scheme",
               "acidcom info"},
        Misuse{"PlotWithoutLog",
               {"plot"},
               "acidcom plot: LOG is missing: give the log that 'acidcom log' wrote, CSV or JSON lines",
               "acidcom plot"},
        Misuse{"PortContradictsTheLibraryName",
               {"read", "--library", ACIDCOM2_PATH, "--port", "1"},
               "acidcom read: --port 1 contradicts " ACIDCOM2_PATH ", the driver of COM2: give --port 2 or leave "
               "--port out",
               "acidcom read"},
        Misuse{
            "HelpForTwoCommands", {"help", "read", "log"}, "acidcom help: unexpected argument 'log'", "acidcom help"},
        Misuse{"HelpForAnUnknownCommand",
               {"help", "frobnicate"},
               "acidcom help: COMMAND: takes read, log, titrate, watch, plot, info, ports, simulate, demo or help, not "
               "'frobnicate'",
               "acidcom help"},
        Misuse{"ManualPageOfOneCommand",
               {"help", "--roff", "read"},
               "acidcom help: COMMAND excludes --roff",
               "acidcom help"},
        Misuse{"VersionWithAnArgument", {"--version", "extra"}, "acidcom: unknown command 'extra'", "acidcom"},
        Misuse{"TwoCommands", {"read", "log"}, "acidcom read: unexpected argument 'log'", "acidcom read"},
        Misuse{"FlagWithAValue", {"ports", "--all=yes"}, "acidcom ports: --all takes no value", "acidcom ports"},
        Misuse{"EmptyLogOutput",
               {"log", "-o", ""},
               "acidcom log: --output: takes a file name ('-' for standard output), not ''",
               "acidcom log"},
        Misuse{"LogOfAFormatItDoesNotWrite",
               {"log", "-o", "run.xlsx", "--format", "csv"},
               "acidcom log: --output: takes a name ending in .csv, .jsonl, .json, .txt or .log, or without extension "
               "(the log writes CSV, JSON lines or text), not 'run.xlsx'",
               "acidcom log"},
        Misuse{"EmptyPlotOutput",
               {"plot", "run.csv", "--output="},
               "acidcom plot: --output needs a value: FILE",
               "acidcom plot"},
        Misuse{"AppendAndForce",
               {"log", "-o", "run.csv", "--append", "--force"},
               "acidcom log: --append excludes --force",
               "acidcom log"},
        Misuse{"AppendToStandardOutput",
               {"log", "--append"},
               "acidcom log: --append requires --output FILE",
               "acidcom log"},
        Misuse{"OverwriteStandardOutput",
               {"log", "-o", "-", "--force"},
               "acidcom log: --force requires --output FILE",
               "acidcom log"},
        Misuse{"SimulatedPhAboveRange",
               {"simulate", "--ph", "100"},
               "acidcom simulate: --ph: 100 is out of range: the meter shows -9.99 to 99.99",
               "acidcom simulate"},
        Misuse{"SimulatedPhBelowRange",
               {"simulate", "--ph=-10"},
               "acidcom simulate: --ph: -10 is out of range: the meter shows -9.99 to 99.99",
               "acidcom simulate"},
        Misuse{"SimulatedPotentialAboveRange",
               {"simulate", "--mv", "10000"},
               "acidcom simulate: --mv: 10000 is out of range: the meter shows -999 to 9999",
               "acidcom simulate"},
        Misuse{"SimulatedPotentialBelowRange",
               {"simulate", "--mv", "-1000"},
               "acidcom simulate: --mv: -1000 is out of range: the meter shows -999 to 9999",
               "acidcom simulate"},
        Misuse{"SimulatedTemperatureAboveRange",
               {"simulate", "--celsius", "99.5"},
               "acidcom simulate: --celsius: 99.5 is out of range: the meter shows -9 to 99",
               "acidcom simulate"},
        Misuse{"SimulatedTemperatureBelowRange",
               {"simulate", "--celsius", "-9.5"},
               "acidcom simulate: --celsius: -9.5 is out of range: the meter shows -9 to 99",
               "acidcom simulate"},
        Misuse{"SimulatorFault",
               {"simulate", "--fault", "smoke"},
               "acidcom simulate: --fault: takes none, silent, late, no-cr, trickle, noise, echo, overlong, stale, "
               "hangup or flood, not 'smoke'",
               "acidcom simulate"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calling acidcom with nothing is a usage error, so the usage goes to standard error with status
// 2, while a request for help prints to standard output with 0. The parameterised cases run as
// Calls/CliUsage, so this plain test can share the suite name without sharing their fixture.
TEST(CliUsage, NoCommandPrintsTheUsageOnStderr) {
    const RunResult run = RunAcidcom({});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Usage: acidcom COMMAND [OPTIONS]\n", 0), 0u) << run.err;
}

// The help tests below walk this list, so a command gets their checks of content and layout only
// when its name stands here.
const char* const CommandNames[] = {"read", "log", "watch", "plot", "info", "ports", "simulate", "demo"};

TEST(CliHelp, HelpAloneIsTheHelpOfAcidcom) {
    const RunResult run = RunAcidcom({"help"});
    EXPECT_EQ(run.status, 0);
    // Runs the program a second time and compares the whole text, so the two spellings cannot
    // drift apart.
    EXPECT_EQ(run.out, RunAcidcom({"--help"}).out);
    EXPECT_EQ(run.out.rfind("Usage: acidcom COMMAND [OPTIONS]\n", 0), 0u) << run.out;
}

TEST(CliHelp, EveryCommandDescribesItselfOnStdout) {
    const RunResult top = RunAcidcom({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("acidcom help [COMMAND]"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("'acidcom help COMMAND'"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("\n      --version  "), std::string::npos) << top.out;
    for (const char* command : CommandNames) {
        EXPECT_NE(top.out.find(std::string("\n  ") + command + " "), std::string::npos) << "listed: " << command;
        // Both ways of asking, such as "read --help" and "help read", must pass the same checks.
        // The braced list lives as long as the loop, so the reference to its element stays valid.
        for (const std::vector<std::string>& call :
             {std::vector<std::string>{command, "--help"}, std::vector<std::string>{"help", command}}) {
            const RunResult run = RunAcidcom(call);
            EXPECT_EQ(run.status, 0) << command;
            EXPECT_EQ(run.err, "") << command;
            // rfind from position 0 matches only at the start, so nothing may be printed before
            // the usage line.
            EXPECT_EQ(run.out.rfind(std::string("Usage: acidcom ") + command, 0), 0u) << run.out;
            EXPECT_NE(run.out.find("--help"), std::string::npos) << command;
            EXPECT_NE(run.out.find("Exit status"), std::string::npos) << command;
        }
    }
    // These three must name the options that choose the driver and its device. The short -h is
    // used here, which covers that spelling too.
    for (const char* command : {"read", "log", "info"}) {
        const RunResult run = RunAcidcom({command, "-h"});
        for (const char* option : {"--port", "--library", "--device"})
            EXPECT_NE(run.out.find(option), std::string::npos) << command << " " << option;
    }
}

// text with each run of blanks and line breaks made one blank, as the help
// refills it.
std::string Unfilled(const std::string& text) {
    std::string flat;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        // A blank is added only after a character that is not blank, so leading blanks vanish and
        // a run shrinks to one: "\n  as in\n    x" becomes "as in x". A run at the end still
        // leaves one blank.
        if (!blank || (!flat.empty() && flat.back() != ' '))
            flat += blank ? ' ' : c;
    }
    return flat;
}

// The exit status of acidcom quotes a usage error: it must be the message that
// acidcom gives, and the help must name the cases of 1 that a user meets.
TEST(CliHelp, ExitStatusQuotesTheUsageErrorThatAcidcomGives) {
    // A count of 0 is the sample error. The message is taken from the program itself, so rewording
    // it there without changing the help makes this test fail.
    const RunResult misuse = RunAcidcom({"log", "--count", "0"});
    ASSERT_EQ(misuse.status, 2);
    const std::vector<std::string> lines = Lines(misuse.err);
    ASSERT_GE(lines.size(), 2u) << misuse.err;
    // The help breaks its lines to fit a width, so a quoted message may be split anywhere; it can
    // be searched for only after the breaks are removed.
    const std::string help = Unfilled(RunAcidcom({"--help"}).out);
    EXPECT_NE(help.find("as in \"" + lines.front() + "\", and the line after it names the help"), std::string::npos)
        << help;
    for (const char* failure : {"the driver could not be loaded", "a log file is held by another run",
                                "neither --append nor --force was given"})
        EXPECT_NE(help.find(failure), std::string::npos) << failure;
}

// The column where the description of an option line starts: after the
// option and the first run of two blanks or more.
size_t DescriptionColumn(const std::string& line) {
    // The search starts at the first character that is not blank, or the indent itself would be
    // taken for the gap. In "  -h, --help  Show" it starts at 2, passes the single blank at 5,
    // finds the gap at 12 and gives column 14.
    const size_t gap = line.find("  ", line.find_first_not_of(' '));
    // A line without a gap has no description and gives npos, as does one with only blanks after
    // the option.
    return gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
}

TEST(CliHelp, OptionDescriptionsStandInOneColumnWithin80) {
    for (const char* command : CommandNames) {
        SCOPED_TRACE(command);
        const RunResult run = RunAcidcom({command, "--help"});
        const std::vector<std::string> lines = Lines(run.out);
        for (const std::string& each : lines) {
            // Counts characters, not bytes: in UTF-8 each byte after the first of a character has
            // the top bits 10 and is left out. For C3 A8 the masked values are C0 and 80, so the
            // pair counts as one.
            const size_t characters =
                std::count_if(each.begin(), each.end(), [](char c) { return (c & 0xC0) != 0x80; });
            EXPECT_LE(characters, 80u) << "wider than a terminal: " << each;
        }
        auto line = std::find(lines.begin(), lines.end(), "Options:");
        ASSERT_NE(line, lines.end()) << run.out;
        size_t column = std::string::npos;
        // The option list ends at the first empty line or at the end of the text.
        for (++line; line != lines.end() && !line->empty(); ++line) {
            const size_t start = line->find_first_not_of(' ');
            if (start != std::string::npos && (*line)[start] == '-') {
                // The first option line sets the column, and the later ones are held to it, so no
                // fixed number has to be kept here.
                if (column == std::string::npos)
                    column = DescriptionColumn(*line);
                EXPECT_EQ(DescriptionColumn(*line), column) << *line;
            } else {
                // A line that does not begin with a dash continues the description above it and
                // may be indented further, but not less. Before the first option line column is
                // still npos, so text in that place fails.
                EXPECT_GE(start, column) << "a continuation left of the column: " << *line;
            }
        }
        // Without this, an empty option list would pass, because the loop would have checked
        // nothing.
        EXPECT_NE(column, std::string::npos) << "no option lines:\n" << run.out;
    }
}

TEST(CliHelp, SimulateGlossesEachFaultAndStatesTheRanges) {
    const RunResult run = RunAcidcom({"simulate", "--help"});
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> lines = Lines(run.out);
    const auto fault = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("--fault NAME") != std::string::npos;
    });
    ASSERT_NE(fault, lines.end()) << run.out;
    // Measured on the --fault line itself, so the glosses are judged against the place where its
    // description really starts.
    const size_t column = DescriptionColumn(*fault);
    // The glosses follow the option, one a line, indented past its description.
    auto gloss = fault + 1;
    // The names are in the order in which the help must print them, the same as in the error for
    // an unknown fault. As gloss moves one line for each name, a missing, added or swapped line
    // makes the comparison fail.
    for (const char* name :
         {"none", "silent", "late", "no-cr", "trickle", "noise", "echo", "overlong", "stale", "hangup", "flood"}) {
        ASSERT_NE(gloss, lines.end()) << name;
        const size_t start = gloss->find_first_not_of(' ');
        EXPECT_GT(start, column) << *gloss;
        // Compares one character more than the name, so the name must be followed by a blank and a
        // longer word that begins with it does not pass.
        EXPECT_EQ(gloss->substr(start, std::strlen(name) + 1), std::string(name) + " ") << *gloss;
        // Looks past the name for anything that is not blank: a name standing alone has no
        // explanation.
        EXPECT_NE(gloss->find_first_not_of(' ', start + std::strlen(name)), std::string::npos)
            << "no gloss: " << *gloss;
        ++gloss;
    }
    // The limits are the same as in the range errors of the table above, so help and refusal must
    // agree.
    for (const char* range : {"pH to report, -9.99 to 99.99", "in mV, -999 to 9999", "Celsius, -9 to 99"})
        EXPECT_NE(run.out.find(range), std::string::npos) << range;
}

TEST(CliHelp, VersionIsTheProjects) {
    const RunResult run = RunAcidcom({"--version"});
    EXPECT_EQ(run.status, 0);
    // The version is a string literal joined in at compile time, so a new release needs no change
    // here.
    EXPECT_EQ(run.out, "acidcom " ACIDCOM_VERSION "\n");
}

// A TIME of the options: one term, or terms from the largest unit down.
struct TimeCase {
    const char* text;
    std::optional<long long> ms; // nothing: refused
};

// The quotes keep an empty text or one with a blank visible in a failure message.
void PrintTo(const TimeCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class TimeOption : public testing::TestWithParam<TimeCase> {};

// Compares optionals, so a refused text must give no value at all; a result of 0 ms would not
// count as a refusal.
TEST_P(TimeOption, IsReadInMilliseconds) { EXPECT_EQ(ParseDurationMs(GetParam().text), GetParam().ms); }

// A bare number is in seconds, so "2" gives 2000. Terms add up: "1h1.5m" is 3,600,000 + 90,000 =
// 3,690,000 ms. A zero term is allowed while the sum is above zero, so "0h1ms" gives 1 but "0h0m"
// is refused. As m and min are one unit, "1m1min" is refused like "1m1m".
INSTANTIATE_TEST_SUITE_P(
    Table, TimeOption,
    testing::Values(TimeCase{"2", 2000}, TimeCase{"0.5", 500}, TimeCase{"500ms", 500}, TimeCase{"10m", 600'000},
                    TimeCase{"10min", 600'000}, TimeCase{"1h", 3'600'000}, TimeCase{"1h30m", 5'400'000},
                    TimeCase{"2h30m", 9'000'000}, TimeCase{"1m30s", 90'000}, TimeCase{"1h0m5s", 3'605'000},
                    TimeCase{"2s500ms", 2500}, TimeCase{"1h1.5m", 3'690'000}, TimeCase{"0h1ms", 1},
                    // Out of order, twice the same unit, a bare number after a unit, no number.
                    TimeCase{"30m1h", std::nullopt}, TimeCase{"1m1m", std::nullopt}, TimeCase{"1m1min", std::nullopt},
                    TimeCase{"1h30", std::nullopt}, TimeCase{"h", std::nullopt}, TimeCase{"1hm", std::nullopt},
                    TimeCase{"", std::nullopt}, TimeCase{"0", std::nullopt}, TimeCase{"0h0m", std::nullopt},
                    TimeCase{"1h-30m", std::nullopt}, TimeCase{"-1h", std::nullopt}, TimeCase{"1h 30m", std::nullopt},
                    TimeCase{"1d", std::nullopt}, TimeCase{"inf", std::nullopt}),
    PrintedName());

// The names that a log file may have: an extension of a format it writes, or none.
TEST(LogFileName, IsRefusedForAFormatTheLogDoesNotWrite) {
    // Upper case is accepted, a dot in a folder name is no extension, and neither is the leading
    // dot of ".hidden". A device path passes because it has no extension.
    for (const char* name : {"run.csv", "RUN.CSV", "run.jsonl", "run.json", "run.txt", "run.log", "run", "/dev/ttyUSB0",
                             "logs.d/run", "C:\\Labo\\mesures \xC3\xA9t\xC3\xA9.csv", ".hidden"})
        EXPECT_TRUE(IsLogFileName(name)) << name;
    // The last extension decides, so "run.csv.xlsx" is refused although .csv stands in it.
    for (const char* name : {"run.xlsx", "run.xls", "run.ods", "run.csv.xlsx", "run.tsv", "run.parquet", "run.xml"})
        EXPECT_FALSE(IsLogFileName(name)) << name;
}

} // namespace
