// SPDX-License-Identifier: MIT
// A meter that others read beside the companion: ACIDCOM2.so loaded into the
// same host (two libraries of one process, one device), and acidcom log in a
// process of its own. They take turns, in the order they asked; none of them
// loses a reading, nor takes the late reply of the other's query.
#include "child_process.h"
#include "driver_library.h"
#include "libacidcom.h"
#include "meter_sim.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Readings = 30;

struct SimStop {
    void operator()(MeterSim* sim) const { StopMeterSim(sim); }
};
using Sim = std::unique_ptr<MeterSim, SimStop>;

struct MeterClose {
    void operator()(acidcom_meter* meter) const { acidcom_close(meter); }
};
using Meter = std::unique_ptr<acidcom_meter, MeterClose>;

// At the pace of its 9600 baud line: each reading holds the device for a
// while, so that the readers' turns meet.
Sim StartSim(SimFault fault = SimFault::None) {
    SimConfig config;
    config.paced = true;
    config.fault = fault;
    std::string error;
    Sim sim(StartMeterSim(config, &error));
    EXPECT_TRUE(sim) << error;
    return sim;
}

// The order in which the readings of two readers ended: 'c' for the
// companion's, 'd' for the deliverable's.
struct Ends {
    std::mutex lock;
    std::string order;
    void Note(char reader) {
        const std::lock_guard<std::mutex> hold(lock);
        order += reader;
    }
};

// The longest run of one reader's readings while the other still had some to
// come: first come, first served lets none run ahead of a reader that waits.
size_t LongestRunBesideTheOther(const std::string& order) {
    const size_t lastC = order.rfind('c');
    const size_t lastD = order.rfind('d');
    if (lastC == std::string::npos || lastD == std::string::npos)
        return order.size();
    const std::string both = order.substr(0, std::min(lastC, lastD) + 1);
    size_t longest = 0;
    for (size_t at = 0; at < both.size();) {
        const size_t end = std::min(both.find_first_not_of(both[at], at), both.size());
        longest = std::max(longest, end - at);
        at = end;
    }
    return longest;
}

// What a run of companion readings ended with.
struct Tally {
    int values = 0;
    int busyHere = 0; // BUSY that names this very process
    std::string others;
};

void ReadInto(acidcom_meter* meter, Tally& tally, Ends* ends = nullptr) {
    for (int i = 0; i < Readings; ++i) {
        acidcom_meter_reading reading = ACIDCOM_INIT(reading);
        const acidcom_status status = acidcom_meter_read(meter, i % 3, -1, &reading);
        if (ends)
            ends->Note('c');
        if (status == ACIDCOM_VALUE)
            ++tally.values;
        else if (status == ACIDCOM_BUSY && reading.holder == getpid())
            ++tally.busyHere;
        else
            tally.others += std::string(acidcom_status_name(status)) + " ";
    }
}

// A simulated meter, ACIDCOM2.so loaded into this host with COM2 pointed at
// it (its start-up holds the device until its first reading), and a
// companion handle of COM2.
struct TwoLibraries {
    // byLink: the handle names the device by a link of its own, not as COM2's map does.
    explicit TwoLibraries(SimFault fault = SimFault::None, bool byLink = false) : sim(StartSim(fault)) {
        if (!sim)
            return;
        setenv("ACIDCOM_COM2", SimDevicePath(sim.get()).c_str(), 1);
        std::string error;
        const bool loaded = LoadDriverLibrary(ACIDCOM2_PATH, driver, error);
        EXPECT_TRUE(loaded) << error;
        link = ::testing::TempDir() + "meter-link-" + std::to_string(getpid());
        unlink(link.c_str());
        EXPECT_EQ(symlink(SimDevicePath(sim.get()).c_str(), link.c_str()), 0) << std::strerror(errno);
        meter.reset(acidcom_open(byLink ? link.c_str() : "COM2"));
        ready = loaded && meter;
    }
    ~TwoLibraries() { unlink(link.c_str()); }
    Sim sim;
    std::string link;
    // Left loaded: ThreadSanitizer's atexit would call into the unloaded library at exit.
    DriverLibrary driver;
    Meter meter;
    bool ready = false;
};

// The deliverable's start-up holds the device idle: the companion of the same
// process reads it at once (it is no other program), and the deliverable's
// own first reading after it still has its value.
TEST(OtherReaders, TheCompanionReadsADeviceThatTheDeliverablesStartUpHoldsAtOnce) {
    const TwoLibraries libraries;
    ASSERT_TRUE(libraries.ready);
    acidcom_meter_reading reading = ACIDCOM_INIT(reading);
    const auto start = Clock::now();
    const acidcom_status status = acidcom_meter_read(libraries.meter.get(), 0, -1, &reading);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(status, ACIDCOM_VALUE) << acidcom_status_name(status) << ", holder " << reading.holder;
    EXPECT_EQ(reading.value, 7.02);
    // A prompt reading at 9600 baud takes milliseconds; waiting out the hold took seconds.
    EXPECT_LT(elapsed, 1500ms) << "the companion waited for the start-up's hold";
    EXPECT_EQ(libraries.driver.EAD(1), -123.0);
    // And again after the deliverable's reading let go of the device.
    EXPECT_EQ(acidcom_meter_read(libraries.meter.get(), 2, -1, &reading), ACIDCOM_VALUE);
}

// From then on each library waits for the other's reading instead of
// refusing it, in the order they asked, whichever order their threads come;
// also when the two name the device differently (a link and its device).
class OneDevice : public ::testing::TestWithParam<bool> {};

TEST_P(OneDevice, TheDeliverableAndTheCompanionOfOneProcessTakeTurns) {
    const TwoLibraries libraries(SimFault::None, GetParam());
    ASSERT_TRUE(libraries.ready);
    const DriverLibrary& driver = libraries.driver;
    ASSERT_EQ(driver.EAD(0), 7.02);
    std::atomic<int> deliverableValues{0};
    std::atomic<bool> companionStarted{false};
    Ends ends;
    std::thread deliverable([&] {
        while (!companionStarted)
            std::this_thread::yield();
        for (int i = 0; i < Readings; ++i) {
            deliverableValues += driver.EAD(static_cast<int16_t>(i % 3)) != -777.0;
            ends.Note('d');
        }
    });
    Tally tally;
    companionStarted = true;
    ReadInto(libraries.meter.get(), tally, &ends);
    deliverable.join();
    EXPECT_EQ(deliverableValues, Readings) << "EAD gave -777 while the companion read";
    EXPECT_EQ(tally.busyHere, 0) << "the companion called its own process another program";
    EXPECT_EQ(tally.values, Readings) << tally.others;
    // Strictly alternating but where a thread was slow to ask again.
    EXPECT_LE(LongestRunBesideTheOther(ends.order), 3u) << ends.order;
}

INSTANTIATE_TEST_SUITE_P(OtherReaders, OneDevice, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ByALinkOfItsOwn" : "ByTheSameName";
});

// A meter that answers every query after the line input gave up: the late
// reply to one library's query comes during the other library's reading. It
// is dropped there, since both know the device owes it: no value answers
// another library's query.
class LateBetweenLibraries : public ::testing::TestWithParam<bool> {};

TEST_P(LateBetweenLibraries, TheSecondLibraryDoesNotTakeTheFirstsLateReply) {
    const bool deliverableFirst = GetParam();
    const TwoLibraries libraries(SimFault::Late);
    ASSERT_TRUE(libraries.ready);
    acidcom_meter_reading reading = ACIDCOM_INIT(reading);
    double deliverableValue = 0;
    if (deliverableFirst) {
        deliverableValue = libraries.driver.EAD(0);
        acidcom_meter_read(libraries.meter.get(), 0, -1, &reading);
    } else {
        acidcom_meter_read(libraries.meter.get(), 0, -1, &reading);
        deliverableValue = libraries.driver.EAD(0);
    }
    EXPECT_EQ(deliverableValue, -777.0);
    EXPECT_NE(reading.status, ACIDCOM_VALUE) << "the companion took a late reply as its own: " << reading.reply;
    EXPECT_EQ(reading.value, -777.0);
    // The one that read second found the late line and dropped it.
    if (deliverableFirst) {
        EXPECT_EQ(reading.late_dropped, 1) << acidcom_status_name(static_cast<acidcom_status>(reading.status));
    }
}

INSTANTIATE_TEST_SUITE_P(Order, LateBetweenLibraries, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "DeliverableThenCompanion" : "CompanionThenDeliverable";
                         });

// acidcom log holds the meter for each of its readings: a host's readings
// between them wait for it, and its rows keep their values.
TEST(OtherReaders, AHostReadsBesideAcidcomLogOnOneMeter) {
    const Sim sim = StartSim();
    ASSERT_TRUE(sim);
    const std::string device = SimDevicePath(sim.get());
    setenv("ACIDCOM_COM2", device.c_str(), 1);
    ChildProcess log;
    std::string error;
    ASSERT_TRUE(
        StartChild({ACIDCOM_EXE, "log", "--interval", "20ms", "--count", "200", "--format", "text"}, log, error))
        << error;
    std::string row;
    ASSERT_TRUE(ReceiveLine(log, row, 5s)) << "acidcom log wrote no row";
    const Meter meter(acidcom_open(device.c_str()));
    Tally tally;
    ReadInto(meter.get(), tally);
    int rowsWithValues = 0;
    for (int i = 0; i < 20 && ReceiveLine(log, row, 2s); ++i)
        rowsWithValues += row.find("-777") == std::string::npos && row.find("no value") == std::string::npos;
    EndChild(log, SIGTERM);
    EXPECT_EQ(tally.values, Readings) << tally.others;
    EXPECT_EQ(rowsWithValues, 20) << "acidcom log lost readings to the host: " << row;
}

} // namespace
