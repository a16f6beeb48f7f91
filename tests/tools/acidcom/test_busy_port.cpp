// SPDX-License-Identifier: MIT
// Two programs on one meter: each waits its turn for the port, and the one
// whose reading found it taken for good names the other, and does not blame
// the meter.
#include "device_probe.h"
#include "log_check.h"
#include "other_holder.h"
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Beyond the time limit of a reading, the wait ends and the holder of the
// lock is named.
TEST(CliBusyPort, AProgramHoldingThePortBeyondAReadingIsNamedAsTheHolder) {
    SimulatedMeter meter;
    const std::string path = meter.Path(); // the child only makes system calls
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (flock(fd, LOCK_EX) != 0 || write(ready[1], "g", 1) != 1)
            _exit(1);
        usleep(5'000'000);
        _exit(0);
    }
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    const RunResult second = RunAcidcom({"read", "--device", meter.Path(), "-c", "ph"});
    kill(holder, SIGTERM);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(second.status, 1);
    const std::vector<std::string> lines = Lines(second.err);
    ASSERT_EQ(lines.size(), 1u) << second.err;
    EXPECT_EQ(lines[0], "acidcom read: no value for pH: " + meter.Path() + " is held by another program: " +
                            std::to_string(holder) + " (" + OwnProgramName() + "); end it and try again");
}

// A terminal program left open on the meter's device without the lock, or
// one that names it in a UUCP lock file: the readings are refused, the
// holder named, and the meter not blamed.
TEST(CliBusyPort, AProgramHoldingThePortWithoutTheLockIsNamedAsTheHolder) {
    SimulatedMeter meter;
    for (const HoldBy how : {HoldBy::OpenDescriptor, HoldBy::LockFile}) {
        SCOPED_TRACE(how == HoldBy::LockFile ? "lock file" : "open descriptor");
        const OtherHolder holder(meter.Path(), how);
        ASSERT_EQ(holder.Error(), "");
        const RunResult reading = RunAcidcom({"read", "--device", meter.Path(), "-c", "mv"});
        EXPECT_EQ(reading.status, 1);
        const std::vector<std::string> lines = Lines(reading.err);
        ASSERT_EQ(lines.size(), 1u) << reading.err;
        EXPECT_EQ(lines[0], "acidcom read: no value for mV: " + meter.Path() + " is held by another program: " +
                                std::to_string(holder.Pid()) + " (" + OwnProgramName() + "); end it and try again");
    }
    EXPECT_EQ(RunAcidcom({"read", "--device", meter.Path(), "-c", "mv"}).status, 0);
}

// A program that reads the device now and then holds its lock only while it
// reads: the watch waits for the lock to be taken, and names who took it.
TEST(CliBusyPort, WatchingTheLockFindsAProgramThatTakesItLater) {
    SimulatedMeter meter;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go;
        const int fd = open(meter.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (read(ready[0], &go, 1) != 1 || flock(fd, LOCK_EX) != 0)
            _exit(1);
        usleep(500'000);
        _exit(0);
    }
    EXPECT_TRUE(WatchLockHolders(meter.Path(), 50).empty()) << "nobody holds the lock yet";
    const auto start = std::chrono::steady_clock::now();
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(write(ready[1], "g", 1), 1);
    });
    const std::vector<Holder> holders = WatchLockHolders(meter.Path(), 2000);
    const auto took = std::chrono::steady_clock::now() - start;
    later.join();
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, child);
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << "the watch ends when it finds the holder";
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
}

// The port is held only while a reading lasts: a reading that finds it taken
// waits for it rather than lose its row.
TEST(CliBusyPort, TwoLogsOnOneMeterKeepEveryRow) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    Running logs[2];
    for (int i = 0; i < 2; ++i)
        logs[i] = StartAcidcom(
            {"log", "-d", meter.Path(), "-n", "20", "-i", "0.02", "-o", folder / ("run" + std::to_string(i) + ".csv")});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const RunResult run = FinishAcidcom(logs[i]);
        EXPECT_EQ(run.status, 0) << run.err;
        const CheckedLog log = CheckLog(ReadWholeFile(folder / ("run" + std::to_string(i) + ".csv")), 3);
        ASSERT_EQ(log.rows.size(), 20u);
        for (const auto& row : log.rows)
            EXPECT_EQ(row, (std::vector<std::string>{row[0], "4.01", "-87", "21", ""}));
    }
}

} // namespace
