// Two programs on one meter: the one whose reading found the port taken
// names the other, and does not blame the meter.
#include "device_probe.h"
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Waits, a bounded time, until the meter has been asked count times.
bool AskedAtLeast(const SimulatedMeter& meter, int count) {
    for (int i = 0; i < 400 && meter.Queries() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return meter.Queries() >= count;
}

TEST(CliBusyPort, AnotherAcidcomReadingTheMeterIsNamedAsTheHolder) {
    SimConfig config;
    config.fault = SimFault::Silent; // the first program's readings hold the port for a whole time limit each
    SimulatedMeter meter(config);
    Running first = StartAcidcom({"read", "--device", meter.Path()});
    const pid_t holder = first.pid;
    ASSERT_TRUE(AskedAtLeast(meter, 1));
    const RunResult second = RunAcidcom({"read", "--device", meter.Path(), "-c", "ph"});
    FinishAcidcom(first);
    EXPECT_EQ(second.status, 1);
    const std::vector<std::string> lines = Lines(second.err);
    ASSERT_EQ(lines.size(), 1u) << second.err;
    // The simulator has the device open too, but only the program that locked it is named.
    EXPECT_EQ(lines[0], "acidcom read: no value for pH: " + meter.Path() + " is held by another program: " +
                            std::to_string(holder) + " (acidcom); end it and try again");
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

} // namespace
