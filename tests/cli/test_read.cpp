// `acidcom read` against a simulated meter, in each output format and with
// each way of choosing the driver.
#include "log_file.h"
#include "run_acidcom.h"
#include "sample.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Two literals, or the escape would swallow the C as a further hex digit.
const std::string Degrees = "\xC2\xB0" "C";

// Gives the output to Inspect to parse and splits each resulting line at its first tab, so a later
// tab stays in the value. Values remain JSON text: a string keeps its quotes, and a missing value
// is the word null. Lines without a tab are skipped.
std::map<std::string, std::string> JsonFields(const std::string& out) {
    const RunResult parsed = Inspect({"json"}, out);
    EXPECT_EQ(parsed.status, 0) << parsed.err << "\nfrom: " << out;
    std::map<std::string, std::string> fields;
    for (const std::string& line : Lines(parsed.out)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            fields[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return fields;
}

TEST(CliRead, TextShowsEachChannelWithItsUnit) {
    SimulatedMeter meter(DistinctValues());
    const RunResult run = RunAcidcom({"read", "--device", meter.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    // This has to stop the test on a wrong count, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // The names are padded so that the numbers of all three lines end in the same column, with the
    // unit after them.
    EXPECT_EQ(lines[0], "pH              4.01");
    EXPECT_EQ(lines[1], "Potential        -87 mV");
    EXPECT_EQ(lines[2], "Temperature       21 " + Degrees);
}

TEST(CliRead, CsvIsAHeaderAndOneRowOfTheChosenChannels) {
    SimulatedMeter meter(DistinctValues());
    // The channels are asked for as t, then ph, against the order of the text output, to show that
    // the columns follow the request.
    const RunResult run = RunAcidcom({"read", "--device", meter.Path(), "--format", "csv", "--channel", "t,ph"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "time," + Degrees + ",pH");
    const std::vector<std::string> row = SplitCsvLine(lines[1]);
    ASSERT_EQ(row.size(), 3u) << lines[1];
    double seconds = 0;
    EXPECT_TRUE(ParseIsoTimestamp(row[0], seconds)) << row[0];
    // The margin of 30 s allows for a slow run, yet is far smaller than the error from a misread
    // time zone offset.
    EXPECT_NEAR(seconds, static_cast<double>(time(nullptr)), 30);
    EXPECT_EQ(row[1], "21");
    EXPECT_EQ(row[2], "4.01");
    // One query for each channel asked for; reading mV as well would make it 3.
    EXPECT_EQ(meter.Queries(), 2) << "only the two chosen channels are read";
}

TEST(CliRead, JsonIsOneObjectWithTimeAndValues) {
    SimulatedMeter meter(DistinctValues());
    const RunResult run = RunAcidcom({"read", "--device", meter.Path(), "-f", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> fields = JsonFields(run.out);
    // The time and the three channels.
    ASSERT_EQ(fields.size(), 4u) << run.out;
    double seconds = 0;
    // The time is a JSON string, so its first and last characters, the quotes, are cut off before
    // parsing.
    EXPECT_TRUE(ParseIsoTimestamp(fields["time"].substr(1, fields["time"].size() - 2), seconds)) << fields["time"];
    EXPECT_EQ(fields["pH"], "4.01");
    EXPECT_EQ(fields["mV"], "-87");
    EXPECT_EQ(fields[Degrees], "21");
}

TEST(CliRead, JsonGivesNullForAChannelWithoutValue) {
    SimConfig config;
    config.reply = "pH  garbage\r";
    SimulatedMeter meter(config);
    const RunResult run = RunAcidcom({"read", "--device", meter.Path(), "-f", "json", "-c", "ph"});
    // A reading without a value fails the command, but the JSON object is still printed and can be
    // parsed.
    EXPECT_EQ(run.status, 1);
    std::map<std::string, std::string> fields = JsonFields(run.out);
    // A field that was absent altogether would come back as an empty string and fail here too.
    EXPECT_EQ(fields["pH"], "null");
}

// Each way of naming the driver reaches the library of that port, which opens
// the device that --device gives.
struct DriverCase {
    const char* name;
    std::vector<std::string> options;
    // A piece of the title that info prints. It differs between the two ports, so it shows which
    // library was loaded.
    const char* title;
};

class CliReadDriver : public testing::TestWithParam<DriverCase> {};

TEST_P(CliReadDriver, ReadsThroughTheChosenLibrary) {
    SimulatedMeter meter(DistinctValues());
    // The channel option stands right after the command because the second half of the test
    // removes it by position.
    std::vector<std::string> args{"read", "-c", "ph", "-d", meter.Path()};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const RunResult run = RunAcidcom(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The simulated meter gives the same pH through either library, so this shows only that the
    // device was reached. Which library did it is settled by info below.
    EXPECT_EQ(run.out, "pH              4.01\n");

    args[0] = "info";
    // Drops "-c" and "ph", at positions 1 and 2, and leaves "info -d PATH" with the options of the
    // case.
    args.erase(args.begin() + 1, args.begin() + 3);
    const RunResult info = RunAcidcom(args);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(GetParam().title), std::string::npos) << info.out;
}

// DefaultPort gives no option and expects port 2. Library1 names only a library, whose file name
// has to tell the port because a device is given as well.
INSTANTIATE_TEST_SUITE_P(Choices, CliReadDriver,
                         testing::Values(DriverCase{"DefaultPort", {}, "en Com2:"},
                                         DriverCase{"Port1", {"--port", "1"}, "en Com1:"},
                                         DriverCase{"Port2", {"-p", "2"}, "en Com2:"},
                                         DriverCase{"Library1", {"--library", ACIDCOM1_PATH}, "en Com1:"},
                                         DriverCase{"LibraryWithPort", {"-l", ACIDCOM2_PATH, "-p", "2"}, "en Com2:"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliRead, ALibraryThatCannotBeLoadedIsNamed) {
    ScratchFolder folder;
    // The scratch folder is new, so no file of this name exists in it.
    const RunResult missing = RunAcidcom({"read", "--library", folder / "ACIDCOM2.so"});
    EXPECT_EQ(missing.status, 1);
    // The / binds tighter than the +, so the path is joined first and then added to the message.
    EXPECT_NE(missing.err.find("acidcom read: cannot load " + folder / "ACIDCOM2.so"), std::string::npos)
        << missing.err;
    EXPECT_EQ(missing.out, "");

    // A shared library that is no driver: it has no function directory.
    const RunResult foreign = RunAcidcom({"info", "--library", "libm.so.6", "--port", "2"});
    EXPECT_EQ(foreign.status, 1);
    // A name given without a slash is reported with ./ in front of it.
    EXPECT_NE(foreign.err.find("cannot load ./libm.so.6"), std::string::npos) << foreign.err;
}

} // namespace
