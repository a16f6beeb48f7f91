// `acidcom plot`: a log drawn as an SVG document, read back with an XML parser.
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// The degree sign in UTF-8, then C. The literal is split because a hex escape takes in every hex
// digit that follows, and C is one: unsplit, \xB0C would be a single value too large for a char.
const std::string Degrees = "\xC2\xB0"
                            "C";

struct Chart {
    // A gap splits a line into pieces, each counted on its own, so "1 1" is two pieces of one
    // point each and "3" is one unbroken line.
    std::vector<std::string> panels; // the point counts of each panel's lines, "3" or "1 1"
    std::vector<std::string> texts;
};

// Has Inspect parse the SVG and sorts its tab-separated lines by their first word, keeping their
// order. A failed parse is noted without stopping the test, since a function that returns a value
// cannot use ASSERT; the caller's comparisons then work on whatever was collected.
Chart InspectChart(const std::string& path) {
    const RunResult run = Inspect({"svg", path});
    EXPECT_EQ(run.status, 0) << run.err;
    Chart chart;
    for (const std::string& line : Lines(run.out)) {
        // rfind from position 0 matches at the very start or not at all. The 6 and 5 cut off the
        // word with its tab.
        if (line.rfind("panel\t", 0) == 0)
            chart.panels.push_back(line.substr(6));
        else if (line.rfind("text\t", 0) == 0)
            chart.texts.push_back(line.substr(5));
    }
    return chart;
}

// Compares whole texts, so "pH" is not satisfied by the title that merely begins with it.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(CliPlot, ALogBecomesThreePanelsOverOneTimeAxis) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    // Three readings make three points per panel. The file comes from the log command itself, so
    // the test also holds plot to the format that log writes.
    const RunResult log = RunAcidcom({"log", "-d", meter.Path(), "-n", "3", "-i", "0.1", "-o", folder / "run.csv"});
    ASSERT_EQ(log.status, 0) << log.err;
    const RunResult plot = RunAcidcom({"plot", folder / "run.csv", "-o", folder / "chart.svg"});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_EQ(plot.out + plot.err, "");

    const Chart chart = InspectChart(folder / "chart.svg");
    EXPECT_EQ(chart.panels, (std::vector<std::string>{"3", "3", "3"}));
    EXPECT_TRUE(Has(chart.texts, "pHm\xC3\xA8tre PHM210 en Com2:")) << "the log's title heads the chart";
    EXPECT_TRUE(Has(chart.texts, "pH"));
    EXPECT_TRUE(Has(chart.texts, "Potential (mV)"));
    EXPECT_TRUE(Has(chart.texts, "Temperature (" + Degrees + ")"));
    // The start time differs with each run, so only the two ends of the axis title are fixed. This
    // short log is labelled in seconds, the ten-minute one below in minutes.
    EXPECT_TRUE(std::any_of(chart.texts.begin(), chart.texts.end(), [](const std::string& text) {
        return text.rfind("Time since ", 0) == 0 && text.size() > 5 && text.substr(text.size() - 4) == " (s)";
    }));
    // How many decimals a tick shows depends on the scale chosen, hence the three accepted
    // spellings.
    EXPECT_TRUE(Has(chart.texts, "4.01") || Has(chart.texts, "4.00") || Has(chart.texts, "4.0"))
        << "a tick near the pH of the log";
}

TEST(CliPlot, AGapBreaksTheLineAndACutLastRowIsDropped) {
    ScratchFolder folder;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before plot opens it. The second row has an empty mV field, and the last stops inside
    // its pH value with no line end.
    std::ofstream(folder / "titration.csv") << "# title: Titration 3\n"
                                               "# started: 2025-03-14T09:00:00.000+01:00\n"
                                               "time,pH,mV," +
                                                   Degrees +
                                                   "\n"
                                                   "2025-03-14T09:00:00.000+01:00,7,-10,25\n"
                                                   "2025-03-14T09:05:00.000+01:00,6.5,,25\n"
                                                   "2025-03-14T09:10:00.000+01:00,6,20,25\n"
                                                   "2025-03-14T09:15:00.000+01:00,5.";
    const RunResult plot = RunAcidcom({"plot", folder / "titration.csv"});
    ASSERT_EQ(plot.status, 0) << plot.err;
    ASSERT_TRUE(std::filesystem::exists(folder / "titration.svg")) << "the chart lands beside the log";

    const Chart chart = InspectChart(folder / "titration.svg");
    // The mV values -10, empty, 20 leave two single points with a gap between them. The other
    // panels have 3 points, not 4, because the cut fourth row counts nowhere.
    EXPECT_EQ(chart.panels, (std::vector<std::string>{"3", "1 1", "3"}));
    EXPECT_TRUE(Has(chart.texts, "Titration 3"));
    // The axis title keeps the clock time written in the log, without its fraction and offset.
    EXPECT_TRUE(Has(chart.texts, "Time since 2025-03-14 09:00:00 (min)"));
    EXPECT_TRUE(Has(chart.texts, "10")) << "a tick at 10 minutes";
}

struct BadLog {
    const char* name;
    // An empty text differs from null: it creates a file of no bytes, the case Empty.
    const char* text;    // null: no file at all
    std::string message; // after "acidcom plot: <path>"
};

class CliPlotBadLog : public testing::TestWithParam<BadLog> {};

TEST_P(CliPlotBadLog, FailsNamingTheFileAndTheCause) {
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    if (GetParam().text != nullptr)
        std::ofstream(path) << GetParam().text;
    const RunResult plot = RunAcidcom({"plot", path, "-o", folder / "chart.svg"});
    EXPECT_EQ(plot.status, 1);
    // With no file, "cannot open " comes before the path; in the other cases the path follows the
    // command's name directly.
    EXPECT_EQ(plot.err,
              "acidcom plot: " + (GetParam().text ? path : "cannot open " + path) + GetParam().message + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "chart.svg"));
}

INSTANTIATE_TEST_SUITE_P(
    Logs, CliPlotBadLog,
    testing::Values(BadLog{"Missing", nullptr, ": No such file or directory"},
                    BadLog{"NotALog", "pH;mV\n7;12\n", ":1: expected the header row \"time,...\" of an acidcom log"},
                    BadLog{"Empty", "", ": no header row \"time,...\": not an acidcom CSV log"},
                    BadLog{"NoRows", "# title: x\ntime,pH\n", " holds no readings to plot"},
                    BadLog{"BadRowInside", "time,pH\n2025-03-14T09:00:00.000Z,7\nyesterday,7\n2025-03-14T09:00:01Z,7\n",
                           ":3: expected a time and 1 value, found \"yesterday,7\""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
