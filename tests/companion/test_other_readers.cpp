// A meter that others read beside the companion: ACIDCOM2.so loaded into the
// same host (two libraries of one process, one device), and acidcom log in a
// process of its own. They take turns; none of them loses a reading.
#include "child_process.h"
#include "driver_library.h"
#include "libacidcom.h"
#include "meter_sim.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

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
Sim StartSim() {
    SimConfig config;
    config.paced = true;
    std::string error;
    Sim sim(StartMeterSim(config, &error));
    EXPECT_TRUE(sim) << error;
    return sim;
}

// What a run of companion readings ended with.
struct Tally {
    int values = 0;
    int busyHere = 0; // BUSY that names this very process
    std::string others;
};

void ReadInto(acidcom_meter* meter, Tally& tally) {
    for (int i = 0; i < Readings; ++i) {
        acidcom_meter_reading reading = ACIDCOM_INIT(reading);
        const acidcom_status status = acidcom_meter_read(meter, i % 3, -1, &reading);
        if (status == ACIDCOM_VALUE)
            ++tally.values;
        else if (status == ACIDCOM_BUSY && reading.holder == getpid())
            ++tally.busyHere;
        else
            tally.others += std::string(acidcom_status_name(status)) + " ";
    }
}

// The deliverable's start-up holds COM2 until its first reading; from then
// on each library waits for the other's reading instead of refusing it, in
// whichever order their threads come.
TEST(OtherReaders, TheDeliverableAndTheCompanionOfOneProcessTakeTurnsOnOneDevice) {
    const Sim sim = StartSim();
    ASSERT_TRUE(sim);
    setenv("ACIDCOM_COM2", SimDevicePath(sim.get()).c_str(), 1);
    DriverLibrary driver;
    std::string error;
    ASSERT_TRUE(LoadDriverLibrary(ACIDCOM2_PATH, driver, error)) << error;
    const Meter meter(acidcom_open("COM2"));
    ASSERT_TRUE(meter);
    ASSERT_EQ(driver.EAD(0), 7.02);
    std::atomic<int> deliverableValues{0};
    std::atomic<bool> companionStarted{false};
    std::thread deliverable([&] {
        while (!companionStarted)
            std::this_thread::yield();
        for (int i = 0; i < Readings; ++i)
            deliverableValues += driver.EAD(static_cast<int16_t>(i % 3)) != -777.0;
    });
    Tally tally;
    companionStarted = true;
    ReadInto(meter.get(), tally);
    deliverable.join();
    // Left loaded: ThreadSanitizer's atexit would call into the unloaded library at exit.
    EXPECT_EQ(deliverableValues, Readings) << "EAD gave -777 while the companion read";
    EXPECT_EQ(tally.busyHere, 0) << "the companion called its own process another program";
    EXPECT_EQ(tally.values, Readings) << tally.others;
}

// acidcom log holds the meter for each of its readings: a host's readings
// between them wait for it, and its rows keep their values.
TEST(OtherReaders, AHostReadsBesideAcidcomLogOnOneMeter) {
    const Sim sim = StartSim();
    ASSERT_TRUE(sim);
    const std::string device = SimDevicePath(sim.get());
    setenv("ACIDCOM_COM2", device.c_str(), 1);
    ChildProcess log;
    std::string error;
    ASSERT_TRUE(StartChild({ACIDCOM_EXE, "log", "--interval", "20ms", "--count", "200", "--format", "text"}, log,
                           error))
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
