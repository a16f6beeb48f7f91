// SPDX-License-Identifier: MIT
// One run per log file, for as long as it runs: a second writer is refused
// before it changes a byte, and a log whose file is deleted or replaced under
// it stops rather than write into the void.
#include "log_check.h"
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

std::string HeldMessage(const std::string& path, pid_t holder) {
    return "acidcom log: " + path + " is being logged into by another program: " + std::to_string(holder) +
           " (acidcom): one run at a time writes a log\n";
}

// Whatever the second run is told to do with the file, it leaves it to the first.
TEST(CliLogFile, ASecondRunOnTheFileIsRefusedAndNamesTheFirst) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    Running first = StartAcidcom({"log", "-d", meter.Path(), "-i", "0.05", "-o", path});
    const pid_t holder = first.pid;
    ASSERT_TRUE(WaitForRows(path, 2, 5000ms)) << ReadWholeFile(path);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--append"}, std::vector<std::string>{"--force"}}) {
        SCOPED_TRACE(options.empty() ? "plain" : options[0]);
        std::vector<std::string> args{"log", "-d", meter.Path(), "-n", "3", "-i", "0.05", "-o", path};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult second = RunAcidcom(args);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.err, HeldMessage(path, holder));
    }
    kill(holder, SIGINT);
    const RunResult run = FinishAcidcom(first);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string text = ReadWholeFile(path);
    const CheckedLog log = CheckLog(text, 3);
    EXPECT_EQ(log.header, "time,ph,mv,celsius,note");
    EXPECT_TRUE(log.endsWithLineEnd);
    for (const auto& row : log.rows)
        EXPECT_EQ(row.back(), "") << "no restart, no torn row: " << text;
    for (size_t i = 1; i < log.times.size(); ++i)
        EXPECT_LT(log.times[i] - log.times[i - 1], 1.0) << "no rows lost between " << i - 1 << " and " << i;
}

TEST(CliLogFile, OfTwoRunsStartedTogetherOneLogsAndTheOtherIsRefused) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const std::string path = folder / "run.csv";
    // Long enough for the later one to start while the first still logs, on a busy machine too.
    const std::vector<std::string> args{"log", "-d", meter.Path(), "-n", "20", "-i", "0.05", "-o", path};
    Running runs[] = {StartAcidcom(args), StartAcidcom(args)};
    const pid_t pids[] = {runs[0].pid, runs[1].pid};
    const RunResult results[] = {FinishAcidcom(runs[0]), FinishAcidcom(runs[1])};
    const int logged = results[0].status == 0 ? 0 : 1;
    ASSERT_EQ(results[logged].status, 0) << results[logged].err;
    EXPECT_EQ(results[1 - logged].status, 1);
    EXPECT_EQ(results[1 - logged].err, HeldMessage(path, pids[logged]));
    EXPECT_EQ(CheckLog(ReadWholeFile(path), 3).rows.size(), 20u);
}

// The run stops at the first row after the file went, and says so.
TEST(CliLogFile, AFileDeletedOrReplacedWhileLoggingStopsTheLog) {
    const struct {
        const char* name;
        bool replace;
        std::string told; // after "acidcom log: PATH "
    } cases[] = {
        {"deleted", false, "was deleted while logging: stopped after "},
        {"replaced", true, "was replaced by another file while logging: stopped after "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedMeter meter(DistinctValues());
        ScratchFolder folder;
        const std::string path = folder / "run.csv";
        Running running = StartAcidcom({"log", "-d", meter.Path(), "-i", "0.05", "-o", path});
        ASSERT_TRUE(WaitForRows(path, 2, 5000ms)) << ReadWholeFile(path);
        if (c.replace) {
            std::ofstream(folder / "new.csv") << "mine\n";
            std::filesystem::rename(folder / "new.csv", path);
        } else {
            std::filesystem::remove(path);
        }
        const RunResult run = FinishAcidcom(running, 5000);
        EXPECT_EQ(run.status, 1);
        const std::string told = "acidcom log: " + path + " " + c.told;
        EXPECT_EQ(run.err.rfind(told, 0), 0u) << run.err;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        if (c.replace) {
            EXPECT_EQ(ReadWholeFile(path), "mine\n") << "the new file is left alone";
        }
    }
}

// A device takes the rows but has no folder for a sidecar.
TEST(CliLogFile, ALogToADeviceHasNoSidecar) {
    SimulatedMeter meter(DistinctValues());
    std::filesystem::remove("/dev/full.meta");
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-n", "1", "-o", "/dev/full"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "acidcom log: cannot write /dev/full: No space left on device\n");
    EXPECT_FALSE(std::filesystem::exists("/dev/full.meta"));
}

} // namespace
