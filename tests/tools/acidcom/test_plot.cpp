// SPDX-License-Identifier: MIT
// `acidcom plot`: a log drawn as an SVG document, read back with an XML parser,
// or as a PNG image, decoded.
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Runs `acidcom plot` on logs and checks its exit status, its messages and the chart it leaves.
// The logs come from three places: a run of `acidcom log` on a simulated meter, the fixtures in
// LOG_FIXTURES, and short texts written by the test itself. An SVG goes through InspectChart,
// which sorts the tagged lines printed by Inspect into a Chart; a PNG is judged by its size and by
// the colours found in it. The tests write into a ScratchFolder of their own, and a chart has to
// be plotted before it can be inspected.
const std::string Degrees = "\xC2\xB0"
                            "C";

// The panels and restarts of a chart run in parallel: the same index in both means the same panel.
struct Chart {
    std::vector<std::string> panels; // the point counts of each panel's lines, "3" or "1 1"
    std::vector<int> restarts;       // the restart marks of each panel
    std::vector<std::string> texts;
};

// Each line of the inspector's output is a tag, a tab and a value, and the substr offsets are the
// lengths of tag and tab: "panel\t3 2" loses 6 characters and leaves "3 2". Lines with another tag
// are passed over. The status is checked with EXPECT because ASSERT cannot be used in a function
// that returns a value, so after a failure the caller still gets a chart, perhaps an empty one.
Chart InspectChart(const std::string& path) {
    const RunResult run = Inspect({"svg", path});
    EXPECT_EQ(run.status, 0) << run.err;
    Chart chart;
    for (const std::string& line : Lines(run.out)) {
        if (line.rfind("panel\t", 0) == 0)
            chart.panels.push_back(line.substr(6));
        else if (line.rfind("restarts\t", 0) == 0)
            chart.restarts.push_back(std::stoi(line.substr(9)));
        else if (line.rfind("text\t", 0) == 0)
            chart.texts.push_back(line.substr(5));
    }
    return chart;
}

// Matches a whole text, not a part of one: "COM1 pH" does not count as "pH".
bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(CliPlot, ALogBecomesThreePanelsOverOneTimeAxis) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const RunResult log = RunAcidcom({"log", "-d", meter.Path(), "-n", "3", "-i", "0.1", "-o", folder / "run.csv"});
    ASSERT_EQ(log.status, 0) << log.err;
    const RunResult plot = RunAcidcom({"plot", folder / "run.csv", "-o", folder / "chart.svg"});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_EQ(plot.out, "acidcom plot: wrote " + folder / "chart.svg" + "\n") << "where the chart went";
    EXPECT_EQ(plot.err, "");

    const Chart chart = InspectChart(folder / "chart.svg");
    // Three readings without a break give one line of 3 points in each panel; a break would show
    // as "2 1" or the like.
    EXPECT_EQ(chart.panels, (std::vector<std::string>{"3", "3", "3"}));
    EXPECT_TRUE(Has(chart.texts, "pHm\xC3\xA8tre PHM210 en Com2:")) << "the log's title heads the chart";
    EXPECT_TRUE(Has(chart.texts, "pH"));
    EXPECT_TRUE(Has(chart.texts, "Potential (mV)"));
    EXPECT_TRUE(Has(chart.texts, "Temperature (" + Degrees + ")"));
    // The log starts whenever the test runs, so the date in the axis title is unknown and only its
    // two ends are compared. The unit is seconds because three readings 0.1 s apart span a
    // fraction of a minute.
    EXPECT_TRUE(std::any_of(chart.texts.begin(), chart.texts.end(), [](const std::string& text) {
        return text.rfind("Time since ", 0) == 0 && text.size() > 5 && text.substr(text.size() - 4) == " (s)";
    }));
    // The number of decimals on a tick label is left open, so any of these three spellings will
    // do.
    EXPECT_TRUE(Has(chart.texts, "4.01") || Has(chart.texts, "4.00") || Has(chart.texts, "4.0"))
        << "a tick near the pH of the log";
}

// A log of each form that acidcom writes or wrote, drawn: where its lines
// break, what it warns of, what the chart says.
struct LogCase {
    const char* name;
    const char* file; // in tests/tools/acidcom/logs
    std::vector<std::string> options;
    std::vector<std::string> panels; // point counts of each panel's lines
    // One number for the whole chart, as a restart is marked in every panel.
    int restarts;
    // Each starts with the line number in the log, and their order counts, since they are joined
    // and compared with the whole of stderr. An empty list therefore demands that plot warns of
    // nothing.
    std::vector<std::string> warnings; // after "acidcom plot: warning: <path>:"
    // These must be present; other texts in the chart are not reported.
    std::vector<std::string> texts;    // among the chart's texts
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class CliPlotLog : public testing::TestWithParam<LogCase> {};

TEST_P(CliPlotLog, BreaksAtRestartsAndGapsAndSkipsBadLines) {
    const LogCase& log = GetParam();
    ScratchFolder folder;
    const std::string path = std::string(LOG_FIXTURES) + "/" + log.file;
    std::vector<std::string> arguments = {"plot", path, "-o", folder / "chart.svg"};
    arguments.insert(arguments.end(), log.options.begin(), log.options.end());
    const RunResult plot = RunAcidcom(arguments);
    ASSERT_EQ(plot.status, 0) << plot.err;
    std::string warnings;
    for (const std::string& warning : log.warnings)
        warnings += "acidcom plot: warning: " + path + ":" + warning + "\n";
    EXPECT_EQ(plot.err, warnings);

    const Chart chart = InspectChart(folder / "chart.svg");
    EXPECT_EQ(chart.panels, log.panels);
    // Repeats the expected count once per panel: 1 restart and three panels give {1, 1, 1}.
    EXPECT_EQ(chart.restarts, std::vector<int>(log.panels.size(), log.restarts)) << "a mark in each panel";
    for (const std::string& text : log.texts)
        EXPECT_TRUE(Has(chart.texts, text)) << "no text \"" << text << "\"";
}

const std::string Resaved = "2026-12-22 06:37:33";

// A panel of "3 2" is a line of 3 points, a break, and a line of 2, together the 5 readings of the
// subtitle. A channel can have fewer points than the others: "1 1 2" holds 4. In Damaged the four
// skipped rows leave no break, so the rest is one line of 4. In ChannelOfBothMeters "mv" stands
// for a column of each meter and "com1_ph" for one, which makes three panels.
INSTANTIATE_TEST_SUITE_P(
    Forms, CliPlotLog,
    testing::Values(
        LogCase{"RestartedWithSidecar",
                "restarted.csv",
                {},
                {"3 2", "3 2", "3 2"},
                1,
                {},
                {"Buffer check", "5 readings from 2026-12-22 06:36:20 UTC \xC2\xB7 /dev/ttyUSB0", "restarted",
                 "Time since 2026-12-22 06:36:20 UTC (h)"}},
        // Times as a spreadsheet saves them; a late row and a gap of 70 s in steps of 5 s break the lines.
        LogCase{"ResavedWithLateRowAndGap",
                "resaved.csv",
                {},
                {"3 1 2", "1 1 1 2", "3 1 2"},
                0,
                {},
                {"6 readings from " + Resaved + " UTC \xC2\xB7 1 late reading left out"}},
        LogCase{
            "Damaged",
            "damaged.csv",
            {},
            {"4", "4", "4"},
            0,
            {"3: skipped: expected a time and 3 values and a note, found \"2026-12-22T06:36:25.114,7.0#,-13,25.1,\"",
             "5: skipped: \"yesterday\" is no time",
             "6: skipped: expected a time and 3 values and a note, found \"2026-12-22T06:36:40.114,7.06,-16\"",
             "8: skipped: its time 2026-12-22T06:36:10.000 is before the row above"},
            {"4 readings from 2026-12-22 06:36:20 UTC"}},
        LogCase{"CommentLines",
                "comments.csv",
                {},
                {"3 2", "1 1 2", "3 2"},
                1,
                {},
                {"Titration 4", "5 readings from 2026-12-22 06:36:20 UTC \xC2\xB7 socket://127.0.0.1:4001",
                 "Time since 2026-12-22 06:36:20 UTC (min)"}},
        LogCase{
            "EarlierVersion",
            "old.csv",
            {},
            {"3 2", "1 1 2", "3 2"},
            1,
            {},
            {"Titration 3", "Potential (mV)", "Temperature (" + Degrees + ")", "Time since 2025-03-14 09:00:00 (min)"}},
        LogCase{
            "JsonLines",
            "restarted.jsonl",
            {},
            {"3 2", "1 1 2", "3 2"},
            1,
            {"4: skipped: unexpected \"mv\" in {\"time\": \"2026-12-22T06:36:23.114\", \"ph\": 7.1, \"mv\": \"-110\", "
             "\"celsius\": 25.5, \"note\": \"\"}"},
            {"Temperature (" + Degrees + ")"}},
        LogCase{"ChosenPanelsInTheirOrder", "old.csv", {"--channels", "t,ph"}, {"3 2", "3 2"}, 1, {}, {"pH"}},
        LogCase{"ChosenPanelsByTheirUnits", "old.csv", {"--channels", Degrees + ",pH"}, {"3 2", "3 2"}, 1, {}, {"pH"}},
        LogCase{"ChannelOfBothMeters",
                "two_meters.csv",
                {"-c", "mv,com1_ph"},
                {"3", "3", "3"},
                0,
                {},
                {"COM1 Potential (mV)", "COM2 Potential (mV)", "COM1 pH"}},
        LogCase{"ChannelOfOneMeterByItsShortName",
                "two_meters.csv",
                {"-c", "com2_t"},
                {"3"},
                0,
                {},
                {"COM2 Temperature (" + Degrees + ")"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliPlot, APngShowsTheChosenChannelsOnly) {
    ScratchFolder folder;
    const std::string log = std::string(LOG_FIXTURES) + "/old.csv";
    const char* const phColor = "#1f5fa8";
    const char* const mvColor = "#7a3b9a";
    struct Way {
        std::vector<std::string> options;
        std::string file;
        // Whether the line colour of that channel must be found in the image.
        bool ph, mv;
    };
    // The extension .chart names no image format, so the second way has to ask for PNG with
    // --format; the first relies on .png alone.
    for (const Way& way : {Way{{"-o", folder / "all.png"}, "all.png", true, true},
                           Way{{"-o", folder / "mv.chart", "--format", "png", "-c", "mv"}, "mv.chart", false, true}}) {
        std::vector<std::string> arguments = {"plot", log};
        arguments.insert(arguments.end(), way.options.begin(), way.options.end());
        const RunResult plot = RunAcidcom(arguments);
        ASSERT_EQ(plot.status, 0) << plot.err;
        const RunResult png = Inspect({"png", folder / way.file, phColor, mvColor});
        ASSERT_EQ(png.status, 0) << png.err;
        const std::vector<std::string> lines = Lines(png.out);
        // One line for the size, then one for each colour in the order given to Inspect: pH first,
        // mV second.
        ASSERT_EQ(lines.size(), 3u) << png.out;
        // The width stays the same and the height follows the panels: three take 804, one takes
        // 348, so the two further panels add 456 together.
        EXPECT_EQ(lines[0], way.mv && way.ph ? "size\t960x804" : "size\t960x348") << "the size of the SVG";
        // Reads the number after the last tab. A colour counts as drawn above 50, so a small count
        // still passes as absent.
        auto drawn = [](const std::string& line) { return std::stoi(line.substr(line.rfind('\t') + 1)) > 50; };
        EXPECT_EQ(drawn(lines[1]), way.ph) << lines[1];
        EXPECT_EQ(drawn(lines[2]), way.mv) << lines[2];
    }
}

// acidcom starts without librsvg and cairo: plot loads them through its
// plug-in, found beside acidcom or in the installed libraries; without one
// only the PNG is refused, naming what it needs.
TEST(CliPlot, APngComesFromThePlugInWhereverAcidcomFindsIt) {
    namespace fs = std::filesystem;
    ScratchFolder folder;
    const auto [settings, libraryFolder] = CopyAcidcomInto(folder);
    // The search also covers the installed library folder, so a plug-in there would let the first
    // PNG succeed and the refusal below could not be seen.
    if (fs::exists(ACIDCOM_LIBDIR "/acidcom-png.so"))
        GTEST_SKIP() << "an installed acidcom-png.so in " ACIDCOM_LIBDIR " would be found";
    const std::string log = std::string(LOG_FIXTURES) + "/old.csv";

    // At this point the library folder of the copy has not been filled, so none of the three
    // places named in the message holds the plug-in.
    const RunResult refused = RunAcidcom({"plot", log, "-o", folder / "run.png"}, settings);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "acidcom plot: PNG needs acidcom-png.so, which is in none of " + folder / "bin, " +
                               libraryFolder + ", " ACIDCOM_LIBDIR "; write the chart as .svg\n");
    EXPECT_FALSE(fs::exists(folder / "run.png"));
    // The same copy with the same settings still writes an SVG, which shows that the refusal
    // concerns PNG alone.
    const RunResult svg = RunAcidcom({"plot", log, "-o", folder / "run.svg"}, settings);
    EXPECT_EQ(svg.status, 0) << svg.err;

    // Puts the plug-in into the second place of the message and repeats the refused command
    // unchanged, so the plug-in is what makes the difference.
    fs::create_directories(libraryFolder);
    fs::copy_file(ACIDCOM_PNG_PLUGIN, libraryFolder + "/acidcom-png.so");
    const RunResult installed = RunAcidcom({"plot", log, "-o", folder / "run.png"}, settings);
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(Lines(Inspect({"png", folder / "run.png", "#1f5fa8", "#7a3b9a"}).out).at(0), "size\t960x804");
}

// Rows without any value are no readings: the subtitle does not count them.
TEST(CliPlot, TheSubtitleCountsTheReadingsWithAValue) {
    ScratchFolder folder;
    // The temporary stream closes the file at the end of the statement, before acidcom opens it.
    // Of the four rows the first has both values, the last only mv and the two between have none,
    // which makes 2 readings.
    std::ofstream(folder / "gap.csv") << "time,ph,mv,note\n2026-12-22T06:36:20.114,7,-12,\n2026-12-22T06:36:25.114,,,"
                                         "nodata\n2026-12-22T06:36:30.114,,,nodata\n2026-12-22T06:36:35.114,,-13,\n";
    // Without -o the chart goes beside the log under the same name: gap.csv gives gap.svg.
    const RunResult plot = RunAcidcom({"plot", folder / "gap.csv"});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_TRUE(Has(InspectChart(folder / "gap.svg").texts, "2 readings from 2026-12-22 06:36:20 UTC"));
}

TEST(CliPlot, ACutLastRowIsDroppedSilentlyAndAnUnknownPanelIsNamed) {
    ScratchFolder folder;
    // The last row stops at "7." without a newline, as when a log is cut off in the middle of a
    // write. It is left out although "7." could be read as a number, so the panel has 1 point, not
    // 2.
    std::ofstream(folder / "cut.csv") << "time,ph,note\n2026-12-22T06:36:20.114,7,\n2026-12-22T06:36:25.114,7.";
    const RunResult plot = RunAcidcom({"plot", folder / "cut.csv"});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_EQ(plot.err, "");
    EXPECT_EQ(InspectChart(folder / "cut.svg").panels, std::vector<std::string>{"1"});

    // The message repeats the channel as it was typed and lists the value columns only, without
    // time and note.
    const RunResult unknown = RunAcidcom({"plot", folder / "cut.csv", "-c", "mv"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "acidcom plot: the log has no column \"mv\"; its columns: ph\n");
}

struct BadLog {
    const char* name;
    const char* text;    // null: no file at all
    std::string message; // after "acidcom plot: <path>"
};

void PrintTo(const BadLog& c, std::ostream* out) { *out << c.name; }

class CliPlotBadLog : public testing::TestWithParam<BadLog> {};

TEST_P(CliPlotBadLog, FailsNamingTheFileAndTheCause) {
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    // A null text leaves the file missing, while an empty string creates an empty file; the two
    // must fail with different messages.
    if (GetParam().text != nullptr)
        std::ofstream(path) << GetParam().text;
    const RunResult plot = RunAcidcom({"plot", path, "-o", folder / "chart.svg"});
    EXPECT_EQ(plot.status, 1);
    // For a missing file the path follows "cannot open ", otherwise it comes first. The message of
    // the case brings its own separator, a colon or a space, so nothing is put between path and
    // message.
    EXPECT_EQ(plot.err,
              "acidcom plot: " + (GetParam().text ? path : "cannot open " + path) + GetParam().message + "\n");
    // A failed plot must not leave a chart behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(folder / "chart.svg"));
}

// NotALog fails at a given line, hence ":1:", whereas Empty and NoRows are faults of the whole
// file and name no line. NoRows has a valid header after a comment line, so it gets past the
// header check and fails for want of readings.
INSTANTIATE_TEST_SUITE_P(Logs, CliPlotBadLog,
                         testing::Values(BadLog{"Missing", nullptr, ": No such file or directory"},
                                         BadLog{"NotALog", "pH;mV\n7;12\n",
                                                ":1: expected the header row \"time,...\" of an acidcom log"},
                                         BadLog{"Empty", "", ": no header row \"time,...\": not an acidcom CSV log"},
                                         BadLog{"NoRows", "# title: x\ntime,pH\n", " holds no readings to plot"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
