// SPDX-License-Identifier: MIT
// The meter handle as a host uses it: devices of their own, turns per
// device, the bound on the wait for a turn, cancel, the sized structs, and a
// device that another reader holds for a while.
#include "device_server.h"
#include "libacidcom.h"
#include "meter_sim.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// std::unique_ptr calls this only for a simulator that started. Tests declare the Sim before its
// Meter, so the handle is closed before the simulator stops.
struct SimStop {
    void operator()(MeterSim* sim) const { StopMeterSim(sim); }
};
using Sim = std::unique_ptr<MeterSim, SimStop>;

// The fault argument overwrites the one in config. A caller whose config already holds a fault
// must pass it here as well, or it is reset to None.
Sim StartSim(SimFault fault = SimFault::None, SimConfig config = {}) {
    config.fault = fault;
    std::string error;
    Sim sim(StartMeterSim(config, &error));
    // ASSERT_TRUE would not compile in a function that returns a value, so after a failed start
    // the test goes on with an empty Sim.
    EXPECT_TRUE(sim) << error;
    return sim;
}

struct MeterClose {
    void operator()(acidcom_meter* meter) const { acidcom_close(meter); }
};
using Meter = std::unique_ptr<acidcom_meter, MeterClose>;

// Two calls for one simulator give two handles on the same device, which is how TurnWait makes
// readings compete for it.
Meter Open(const Sim& sim) { return Meter(acidcom_open(SimDevicePath(sim.get()).c_str())); }

// The returned status is dropped, since callers take it from the reading. The default of -1 leaves
// the wait without a bound from the caller.
acidcom_meter_reading Read(acidcom_meter* meter, int channel, int timeoutMs = -1) {
    acidcom_meter_reading reading = ACIDCOM_INIT(reading);
    acidcom_meter_read(meter, channel, timeoutMs, &reading);
    return reading;
}

// The cast cuts off fractions of a millisecond, so 299.9 ms counts as 299.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(MeterHandle, VersionOfTheHeaderIsTheLibrarys) {
    // The macros were compiled into this test from the header, while the function answers from the
    // library that is loaded; a mismatched pair shows up here.
    EXPECT_EQ(acidcom_version_number(), static_cast<uint32_t>(ACIDCOM_VERSION_NUMBER));
    const std::string version = std::to_string(ACIDCOM_VERSION_MAJOR) + "." + std::to_string(ACIDCOM_VERSION_MINOR) +
                                "." + std::to_string(ACIDCOM_VERSION_PATCH);
    EXPECT_EQ(acidcom_version(), version);
}

TEST(MeterHandle, NamesThatAreNoDeviceGiveNoHandle) {
    EXPECT_EQ(acidcom_open(nullptr), nullptr);
    EXPECT_EQ(acidcom_open(""), nullptr);
    EXPECT_EQ(acidcom_open(std::string(256, 'x').c_str()), nullptr);
    acidcom_meter_reading reading = ACIDCOM_INIT(reading);
    EXPECT_EQ(acidcom_meter_read(nullptr, 0, -1, &reading), ACIDCOM_BAD_ARGUMENT);
}

TEST(MeterHandle, EachHandleReadsItsOwnDeviceAndAllThreeChannelsInOneCall) {
    const Sim first = StartSim();
    SimConfig other;
    other.ph = 4.01;
    other.mv = 180;
    other.celsius = 37;
    const Sim second = StartSim(SimFault::None, other);
    const Meter a = Open(first);
    const Meter b = Open(second);
    // Exact comparison of doubles works because the decimal text from the meter and the literal
    // here round to the same double.
    EXPECT_EQ(Read(a.get(), 0).value, 7.02);
    EXPECT_EQ(Read(b.get(), 0).value, 4.01);
    // Each element carries its own size, so each one has to be initialised; the index in the array
    // is the channel number.
    acidcom_meter_reading all[3] = {ACIDCOM_INIT(all[0]), ACIDCOM_INIT(all[1]), ACIDCOM_INIT(all[2])};
    ASSERT_EQ(acidcom_meter_read_all(b.get(), -1, all), ACIDCOM_VALUE);
    EXPECT_EQ(all[0].value, 4.01);
    EXPECT_EQ(all[1].value, 180.0);
    EXPECT_EQ(all[2].value, 37.0);
    EXPECT_EQ(all[2].channel, 2);
    char device[256];
    const int32_t length = acidcom_meter_device(a.get(), device, sizeof device);
    // The returned length leaves out the terminating null.
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(device)));
    EXPECT_EQ(device, SimDevicePath(first.get()));
}

// A device server counts the connections: the three channels take one.
TEST(MeterHandle, AllThreeChannelsAreReadInOneOpenOfTheDevice) {
    // The peer is scripted with a pH line only, so just channel 0 is checked for its value and the
    // status of the whole call is left aside.
    ScriptedPeer server(PeerBehaviour::Reply, "pH  7.02\r");
    ASSERT_TRUE(server.Listening());
    const Meter meter(acidcom_open(("socket://127.0.0.1:" + std::to_string(server.Port())).c_str()));
    acidcom_meter_reading all[3] = {ACIDCOM_INIT(all[0]), ACIDCOM_INIT(all[1]), ACIDCOM_INIT(all[2])};
    acidcom_meter_read_all(meter.get(), -1, all);
    EXPECT_EQ(all[0].value, 7.02);
    // The order of the queries is fixed as pH, mV, temperature, each ended by a carriage return.
    EXPECT_EQ(server.Received(), "?RD pH\r?RD mV\r?RD t\r");
    EXPECT_EQ(server.Connections(), 1);
}

TEST(MeterHandle, AnOlderCallersSmallerStructIsFilledOnlyAsFarAsItsSize) {
    const Sim sim = StartSim();
    const Meter meter = Open(sim);
    acidcom_meter_reading reading;
    // The pattern fills the struct first, so that a byte the library should leave alone can be
    // recognised afterwards.
    std::memset(&reading, 0x5A, sizeof reading);
    // This is the size of a struct that ends just before channel. The library must fill value,
    // which lies within it, and leave channel at 0x5A5A5A5A.
    reading.size = offsetof(acidcom_meter_reading, channel);
    ASSERT_EQ(acidcom_meter_read(meter.get(), 0, -1, &reading), ACIDCOM_VALUE);
    EXPECT_EQ(reading.size, offsetof(acidcom_meter_reading, channel));
    EXPECT_EQ(reading.value, 7.02);
    EXPECT_EQ(reading.channel, 0x5A5A5A5A) << "the library wrote past the caller's size";
    // Four bytes cannot hold even the value, so the call is refused instead of filling a part.
    reading.size = 4;
    EXPECT_EQ(acidcom_meter_read(meter.get(), 0, -1, &reading), ACIDCOM_BAD_ARGUMENT);
}

// A reading tells the decimals that the meter sent, from the reply that gave
// its value; the port calls' reply gives the same through
// acidcom_reply_decimals.
TEST(MeterHandle, AReadingTellsTheDecimalsTheMeterSentItsValueWith) {
    // Where the meter sends no number, value is -777 and decimals is -1; a 0 would mean a whole
    // number such as 25.
    struct Case {
        const char* name;
        SimConfig config;
        int channel;
        double value;
        int decimals;
    };
    SimConfig ph;
    ph.ph = 7.1; // "pH  7.10"
    SimConfig unended = ph;
    unended.fault = SimFault::NoCr;
    // The double cannot tell the decimals: 7.1 comes from "pH  7.10" with 2 and from "pH  7.1"
    // with 1. That is why the count has to be taken from the reply's text.
    const Case cases[] = {
        {"pH 7.10", ph, 0, 7.1, 2},
        {"pH 7.00", SimConfig{.ph = 7.0}, 0, 7.0, 2},
        {"-123 mV", ph, 1, -123, 0},
        {"25 degrees", ph, 2, 25, 0},
        {"a line without its CR", unended, 0, 7.1, 2},
        {"a meter of one decimal", SimConfig{.reply = "pH  7.1\r"}, 0, 7.1, 1},
        {"no value", SimConfig{.reply = "pH  ?\r"}, 0, -777, -1},
    };
    for (const Case& c : cases) {
        // The fault goes in separately because StartSim replaces the one in the config; otherwise
        // the case without a CR would run as a good meter.
        const Sim sim = StartSim(c.config.fault, c.config);
        const Meter meter = Open(sim);
        const acidcom_meter_reading reading = Read(meter.get(), c.channel);
        EXPECT_EQ(reading.value, c.value) << c.name;
        EXPECT_EQ(reading.decimals, c.decimals) << c.name;
        // The reply text stored in the reading must lead to the same count as the reading itself.
        EXPECT_EQ(acidcom_reply_decimals(c.channel, reading.reply), c.decimals) << c.name;
    }
    EXPECT_EQ(acidcom_reply_decimals(0, nullptr), -1);
    EXPECT_EQ(acidcom_reply_decimals(3, "7.10"), -1);
}

// A silent meter takes its whole limit; a good one beside it answers at once.
TEST(MeterHandle, ReadingsOfDifferentDevicesNeverWaitForEachOther) {
    const Sim silent = StartSim(SimFault::Silent);
    const Sim good = StartSim();
    const Meter quiet = Open(silent);
    const Meter prompt = Open(good);
    std::atomic<bool> silentStarted{false};
    std::thread slow([&] {
        silentStarted = true;
        for (int i = 0; i < 2; ++i)
            Read(quiet.get(), 0);
    });
    while (!silentStarted)
        std::this_thread::yield();
    // The flag tells only that the thread runs. The pause gives its first reading time to get
    // under way before the good meter is timed.
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    int values = 0;
    for (int i = 0; i < 10; ++i)
        values += Read(prompt.get(), 0).status == ACIDCOM_VALUE;
    // The time is taken before the join, which would add the rest of the silent readings to it.
    const long long ms = MsSince(start);
    slow.join();
    EXPECT_EQ(values, 10);
    EXPECT_LT(ms, 900) << "the good meter's readings waited for the silent one";
}

// A timeout of 0 means not waiting for the turn at all, and -1 leaves cancel as the way to end the
// wait early.
struct WaitCase {
    const char* name;
    int timeoutMs; // of the second reading on the device
    bool cancel;   // the second reading is cancelled after 100 ms
    acidcom_status status;
};

// GoogleTest finds this by the parameter's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

class TurnWait : public testing::TestWithParam<WaitCase> {};

// A reading of a silent meter holds the device's turn for its whole limit.
TEST_P(TurnWait, TheSecondReadingOfABusyDeviceEndsByItsBound) {
    const WaitCase c = GetParam();
    const Sim silent = StartSim(SimFault::Silent);
    const Meter first = Open(silent);
    const Meter second = Open(silent);
    std::thread holder([&] { Read(first.get(), 0); });
    // The holder needs this head start. If the second reading got the turn first, it would end
    // with ACIDCOM_NO_REPLY instead of the status of its case.
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    // The thread starts in every case and returns at once when there is nothing to cancel, so it
    // can be joined without a condition.
    std::thread canceller([&] {
        if (c.cancel) {
            std::this_thread::sleep_for(100ms);
            // Cancel is called from another thread while the handle's own reading waits. It
            // concerns the second handle; the first one keeps its turn until its limit.
            acidcom_cancel(second.get());
        }
    });
    const acidcom_meter_reading reading = Read(second.get(), 0, c.timeoutMs);
    // Measured before the joins, because the holder is still busy with the silent meter.
    const long long ms = MsSince(start);
    canceller.join();
    holder.join();
    EXPECT_EQ(reading.status, c.status) << acidcom_status_name(static_cast<acidcom_status>(reading.status));
    EXPECT_EQ(reading.value, -777.0);
    EXPECT_LT(ms, 700) << "the wait outlasted its bound";
    // Nothing is left behind: the device is read again at once.
    EXPECT_EQ(Read(second.get(), 0, 0).status, ACIDCOM_NO_REPLY);
}

INSTANTIATE_TEST_SUITE_P(Bounds, TurnWait,
                         testing::Values(WaitCase{"Timeout", 100, false, ACIDCOM_TIMED_OUT},
                                         WaitCase{"NoWait", 0, false, ACIDCOM_TIMED_OUT},
                                         WaitCase{"Cancel", -1, true, ACIDCOM_CANCELLED}),
                         [](const testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

// acidcom log, another host: it holds the device's lock only for its reading.
TEST(MeterHandle, ADeviceThatAnotherReaderHoldsIsWaitedForWithinTheLimit) {
    const Sim sim = StartSim();
    const Meter meter = Open(sim);
    const int fd = open(SimDevicePath(sim.get()).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so it also keeps out a separate open of
    // the device within this process. LOCK_NB makes the test fail at once, not hang, if the lock
    // is already held.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    std::thread other([fd] {
        std::this_thread::sleep_for(300ms);
        // Closing the only descriptor of this open file releases the lock, which lets the waiting
        // reading go on.
        close(fd);
    });
    const auto start = Clock::now();
    const acidcom_meter_reading reading = Read(meter.get(), 0);
    other.join();
    EXPECT_EQ(reading.status, ACIDCOM_VALUE) << acidcom_status_name(static_cast<acidcom_status>(reading.status));
    // The other thread may begin its 300 ms before the clock is read, so the bound leaves 50 ms of
    // slack.
    EXPECT_GE(MsSince(start), 250);
}

// A result of 0 stands for a settled value and -1 for a wait that ended without one; status then
// tells why.
struct SettleCase {
    const char* name;
    SimFault fault;
    double driftPhPerMin; // of the meter
    bool cancel;          // from another thread after 300 ms
    int32_t result;
    acidcom_status status;
    double atLeastS; // the least elapsed time
    double belowS;   // the elapsed time stays below
};

void PrintTo(const SettleCase& c, std::ostream* out) { *out << c.name; }

class SettledOnAHandle : public testing::TestWithParam<SettleCase> {};

// Over a window of 0.5 s, within 10 s.
TEST_P(SettledOnAHandle, EndsAsTheMeterAndTheCallerSay) {
    const SettleCase c = GetParam();
    SimConfig config;
    config.driftPhPerMin = c.driftPhPerMin;
    const Sim sim = StartSim(c.fault, config);
    const Meter meter = Open(sim);
    // The thread calls cancel on the same handle that waits below, and it is joined before the
    // checks and before the handle is closed.
    std::thread canceller([&] {
        if (c.cancel) {
            std::this_thread::sleep_for(300ms);
            acidcom_cancel(meter.get());
        }
    });
    acidcom_meter_settled settled = ACIDCOM_INIT(settled);
    // A drift of 6 pH per minute is 0.1 per second, or 0.05 over the window of 0.5 s. That exceeds
    // 0.02, so the drifting meter does not settle and the cancel has to end the wait.
    const int32_t result = acidcom_meter_read_settled(meter.get(), 0, 0.02, 0.5, 10, -1, &settled);
    canceller.join();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(settled.result, c.result);
    EXPECT_EQ(settled.status, c.status) << acidcom_status_name(static_cast<acidcom_status>(settled.status));
    EXPECT_EQ(settled.settled, c.result == 0 ? 1 : 0);
    // The value is compared only after settling, since a drifting or silent meter has no fixed
    // value to expect.
    if (c.result == 0) {
        EXPECT_EQ(settled.value, 7.02);
    }
    EXPECT_GE(settled.elapsed_s, c.atLeastS);
    EXPECT_LT(settled.elapsed_s, c.belowS);
}

// A steady meter needs at least its window of 0.5 s. The silent one must end below 3 s, well short
// of the 10 s allowed, so a missing reply ends the wait early.
INSTANTIATE_TEST_SUITE_P(
    Waits, SettledOnAHandle,
    testing::Values(SettleCase{"SteadyMeterSettles", SimFault::None, 0, false, 0, ACIDCOM_VALUE, 0.5, 5},
                    SettleCase{"CancelEndsTheWait", SimFault::None, 6, true, -1, ACIDCOM_CANCELLED, 0.3, 2},
                    SettleCase{"SilentMeterIsNotWaitedFor", SimFault::Silent, 0, false, -1, ACIDCOM_NO_REPLY, 0.9, 3}),
    [](const testing::TestParamInfo<SettleCase>& info) { return info.param.name; });

// The look after a reading that waited in vain watches the line for a whole limit, unless the call's timeout is
// shorter.
TEST(MeterHandle, TheCallsTimeoutBoundsTheLookOfADiagnosis) {
    const Sim silent = StartSim(SimFault::Silent);
    const Meter meter = Open(silent);
    // The failed reading is the input of the diagnosis. It is taken before the clock starts, so
    // its own wait does not count against the bound.
    const acidcom_meter_reading reading = Read(meter.get(), 0);
    acidcom_meter_diagnosis diagnosis = ACIDCOM_INIT(diagnosis);
    const auto start = Clock::now();
    // ACIDCOM_VALUE here says that the diagnosis was made; what is wrong with the meter stands in
    // cause. The 300 ms timeout has 500 ms of slack in the check below.
    ASSERT_EQ(acidcom_meter_diagnose(meter.get(), 0, &reading, 300, &diagnosis), ACIDCOM_VALUE);
    EXPECT_LT(MsSince(start), 800) << "the look outlasted the call's timeout";
    EXPECT_EQ(diagnosis.cause, ACIDCOM_CAUSE_SILENT) << diagnosis.reason;
}

TEST(MeterHandle, ADiagnosisOfAHandleNamesItsDeviceWithoutAPort) {
    const Sim silent = StartSim(SimFault::Silent);
    const Meter meter = Open(silent);
    const acidcom_meter_reading reading = Read(meter.get(), 0);
    acidcom_meter_diagnosis diagnosis = ACIDCOM_INIT(diagnosis);
    ASSERT_EQ(acidcom_meter_diagnose(meter.get(), 0, &reading, -1, &diagnosis), ACIDCOM_VALUE);
    EXPECT_EQ(diagnosis.cause, ACIDCOM_CAUSE_SILENT) << diagnosis.reason;
    EXPECT_EQ(diagnosis.device, SimDevicePath(silent.get()));
    // A handle is opened by device name and has no port number, so the reason must not speak of a
    // port such as COM1.
    EXPECT_EQ(std::string(diagnosis.reason).find("COM"), std::string::npos) << diagnosis.reason;
}

} // namespace
