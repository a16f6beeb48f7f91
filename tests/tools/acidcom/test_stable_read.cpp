// SPDX-License-Identifier: MIT
// `acidcom read --stable` against a simulated electrode that settles: the
// settled reading, its time and, when it never settles, the last drift.
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

SimConfig Electrode(double tauSeconds) {
    SimConfig config = DistinctValues();
    config.settleSeconds = tauSeconds;
    return config;
}

TEST(CliStableRead, PrintsTheValueTheElectrodeSettledAt) {
    // From pH 7.00 the electrode heads for 4.01: a reading taken at once shows something between.
    SimulatedMeter meter(Electrode(0.1));
    const RunResult run = RunAcidcom({"read", "--stable=/0.3s", "-d", meter.Path(), "-c", "ph,mv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "pH              4.01");
    EXPECT_EQ(lines[1], "Potential        -87 mV");
    EXPECT_TRUE(lines[2].starts_with("settled in ")) << lines[2];
    EXPECT_GT(meter.Queries(), 2 * 3) << "a window of 0.3 s holds several readings of each channel";
}

TEST(CliStableRead, CsvStaysALogAndTheTimeGoesToStderr) {
    SimulatedMeter meter(Electrode(0.05));
    const RunResult run = RunAcidcom({"read", "--stable=0.01/0.2s", "-d", meter.Path(), "-c", "ph", "-f", "csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "time,ph,note");
    EXPECT_TRUE(lines[1].ends_with(",4.01,")) << lines[1];
    EXPECT_TRUE(run.err.starts_with("acidcom read: settled in ")) << run.err;
}

TEST(CliStableRead, ANeverSettlingReadingEndsWithItsLastDrift) {
    SimulatedMeter meter(Electrode(30));
    const RunResult run =
        RunAcidcom({"read", "--stable=0.01,0.5/0.5s", "--stable-timeout", "1s", "-d", meter.Path(), "-c", "ph,mv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("acidcom read: not settled within 1 s: pH drifts ")) << run.err;
    EXPECT_NE(lines.back().find("/min over 0.5 s (at most 0.01), mV drifts "), std::string::npos) << run.err;
    EXPECT_TRUE(lines.back().ends_with("/min over 0.5 s (at most 0.5)")) << run.err;
}

// `log --stable`: each row is a settled reading, and a slot that does not
// settle writes no row but says why.
TEST(CliStableLog, WritesOnlySettledRows) {
    SimulatedMeter settling(Electrode(0.1));
    const RunResult run =
        RunAcidcom({"log", "--stable=0.01/0.3s", "-d", settling.Path(), "-c", "ph", "-n", "2", "-i", "0.1s"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "time,ph,note");
    // From pH 7.00 towards 4.01: an unsettled reading would be far above it.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(",4.01,") || lines[i].ends_with(",4.02,")) << lines[i];

    SimulatedMeter drifting(Electrode(30));
    const RunResult never = RunAcidcom(
        {"log", "--stable=0.01/0.5s", "--stable-timeout", "1s", "-d", drifting.Path(), "-c", "ph", "--duration", "1s"});
    EXPECT_EQ(never.status, 1);
    EXPECT_EQ(never.out, "time,ph,note\n");
    EXPECT_NE(never.err.find("acidcom log: no row: not settled within 1 s: pH drifts "), std::string::npos)
        << never.err;
}

// A window longer than the timeout could never settle: every command that
// settles refuses it before it asks the meter or writes a file.
TEST(CliStable, EveryCommandRefusesAWindowLongerThanTheTimeout) {
    const std::vector<std::string> commands = {"read", "log", "titrate"};
    for (const std::string& command : commands) {
        SimulatedMeter meter;
        ScratchFolder folder;
        const std::string file = folder / "run.csv";
        std::vector<std::string> arguments = {command, "--stable=/5s", "--stable-timeout", "2s", "-d", meter.Path()};
        if (command != "read")
            arguments.insert(arguments.end(), {"-o", file});
        const RunResult run = RunAcidcom(arguments);
        EXPECT_EQ(run.status, 1) << command << ": " << run.err;
        EXPECT_EQ(run.err, "acidcom " + command +
                               ": --stable over 5 s within --stable-timeout 2 s: the window is longer than the "
                               "timeout: the readings could never settle in time\n")
            << command;
        EXPECT_EQ(meter.Queries(), 0) << command;
        EXPECT_FALSE(std::filesystem::exists(file)) << command;
        EXPECT_FALSE(std::filesystem::exists(file + ".meta")) << command;
    }
}

TEST(CliStableRead, RefusesAWindowThatIsNoTime) {
    const RunResult run = RunAcidcom({"read", "--stable=0.01/soon"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--stable: takes RATE/WINDOW"), std::string::npos) << run.err;
}

} // namespace
