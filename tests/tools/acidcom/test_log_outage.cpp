// SPDX-License-Identifier: MIT
// What a log says when its meters give no value: a silent meter costs one
// watched pause per row, each meter's outage is its own, a cause that
// changes during an outage is told again, and a meter unplugged during the
// log is told so once, and again when it is back.
#include "log_check.h"
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <fmt/core.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string Silence = " did not answer within 2 s: is it switched on, connected to this port and set to 9600 "
                            "baud, 8 data bits, no parity, 1 stop bit?";

std::string Missing(int port, const std::string& path) {
    return fmt::format("COM{} is {} (--device), which does not exist; 'acidcom ports' lists the serial devices of "
                       "this machine, and --device PATH points COM{} at one",
                       port, path, port);
}

SimConfig SilentMeter() {
    SimConfig config;
    config.fault = SimFault::Silent;
    return config;
}

// A row of a silent meter takes its reading and the watched pause after it,
// not a reading of each channel and a pause before each.
TEST(CliLogOutage, ASilentMeterCostsOnePausePerRow) {
    SimulatedMeter meter(SilentMeter());
    const auto start = Clock::now();
    const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-n", "2", "-i", "0.1"});
    const auto took = Clock::now() - start;
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(took, 6s) << "two rows of about 2 s each, not of 5 to 6 s";
    EXPECT_EQ(CheckLog(run.out, 3).rows.size(), 2u);
    EXPECT_EQ(Lines(run.err)[0], "acidcom log: no value for pH, mV, \xC2\xB0"
                                 "C: the meter on " +
                                     meter.Path() + Silence)
        << run.err;
    EXPECT_EQ(meter.Queries(), 2) << "one query per row: the silent meter is asked no more in its row";
}

// COM1's missing device is not blamed for COM2's silence, nor the other way round.
TEST(CliLogOutage, EachMeterHasItsOwnCause) {
    SimulatedMeter silent(SilentMeter());
    ScratchFolder folder;
    const std::string missing = folder / "tty";
    const RunResult run =
        RunAcidcom({"log", "--port", "1,2", "-d", missing, "-d", silent.Path(), "-c", "ph", "-n", "2", "-i", "0.1"});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], "acidcom log: no value for COM1 pH: " + Missing(1, missing));
    EXPECT_EQ(lines[1], "acidcom log: no value for COM2 pH: the meter on " + silent.Path() + Silence);
    size_t told = 0;
    for (const std::string& line : lines)
        told += line.find("no value") != std::string::npos;
    EXPECT_EQ(told, 2u) << "each cause told once: " << run.err;
}

// Plugged in during the outage, the meter is there but silent: that is told too.
TEST(CliLogOutage, ACauseThatChangesIsToldAgain) {
    SimulatedMeter silent(SilentMeter());
    ScratchFolder folder;
    const std::string link = folder / "meter";
    Running running = StartAcidcom({"log", "-d", link, "-c", "ph", "-t", "1s", "-i", "0.1"});
    std::this_thread::sleep_for(300ms);
    std::filesystem::create_symlink(silent.Path(), link);
    const RunResult run = FinishAcidcom(running, 10000);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], "acidcom log: no value for pH: " + Missing(2, link));
    EXPECT_EQ(lines[1], "acidcom log: no value for pH: the meter on " + link + Silence);
}

// The hours and minutes of a log's time in a zone three hours east of UTC.
std::string ClockInLab(double seconds) {
    const long long minutes = static_cast<long long>(seconds) / 60 + 180;
    return fmt::format("{:02}:{:02}", minutes / 60 % 24, minutes % 60);
}

// A USB adapter pulled out and put back: its link goes and comes again.
TEST(CliLogOutage, AMeterUnpluggedDuringTheLogIsToldOnceAndWhenItIsBack) {
    SimulatedMeter meter(DistinctValues());
    ScratchFolder folder;
    const std::string link = folder / "ttyUSB0";
    const std::string path = folder / "run.csv";
    std::filesystem::create_symlink(meter.Path(), link);
    Running running = StartAcidcom({"log", "-d", link, "-c", "ph", "-i", "0.1", "-n", "30", "-o", path},
                                   WithEnvironment({{"TZ", "LAB-3"}}));
    ASSERT_TRUE(WaitForRows(path, 3, 5000ms));
    std::filesystem::remove(link);
    std::this_thread::sleep_for(600ms);
    std::filesystem::create_symlink(meter.Path(), link);
    const RunResult run = FinishAcidcom(running, 10000);
    EXPECT_EQ(run.status, 1) << "some rows had no value";
    const CheckedLog log = CheckLog(ReadWholeFile(path), 1);
    size_t first = 0, back = 0;
    for (size_t i = 0; i < log.rows.size(); ++i) {
        if (log.rows[i][1].empty() && first == 0)
            first = i;
        if (!log.rows[i][1].empty() && first != 0 && back == 0)
            back = i;
    }
    ASSERT_GT(first, 0u) << "the outage is in the log";
    ASSERT_GT(back, first) << "and so is its end";
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], "acidcom log: COM2 (" + link + ") unplugged at " + ClockInLab(log.times[first]) +
                            "; the log goes on and writes rows without values until it is back");
    const std::string told = "acidcom log: COM2 (" + link + ") is back at " + ClockInLab(log.times[back]) +
                             ": every channel gives a value again, after ";
    EXPECT_EQ(lines[1].substr(0, told.size()), told) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].find(" s without")), " s without");
}

} // namespace
