// SPDX-License-Identifier: MIT
// soak [READINGS]: READINGS readings (100000 unless given), one after the
// other without pause, through the built ACIDCOM2.so against the meter
// simulator, cycling over channels 0 to 2 and checking each value. Prints the
// readings per second, and the open descriptors and resident memory of this
// process after the first 1000 readings and at the end. Exits 1 when a
// reading is wrong, when descriptors grew at all or resident memory grew by
// more than ResidentAllowanceKiB, 2 on a usage error.
#include "child_process.h"
#include "driver_library.h"
#include "meter_sim.h"
#include "process_usage.h"

#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr long DefaultReadings = 100000;
// Readings before the baseline: by then every path of a reading has run and
// the heap of the process has settled.
constexpr long SettleReadings = 1000;
// The driver allocates nothing, so what may still move after the baseline is
// a page or two touched late (heap top, stdio, stack): 64 KiB is 16 pages.
// The smallest heap leak, one 32-byte chunk a reading, passes it within 2048
// readings: 125 KiB over the 4000 after the baseline of a 5000-reading run.
constexpr long ResidentAllowanceKiB = 64;

struct Usage {
    int descriptors;
    long residentKiB;
};

Usage Now() { return {OpenDescriptors(), ResidentKiB()}; }

int Fail(const std::string& message) {
    std::fprintf(stderr, "soak: %s\n", message.c_str());
    return 1;
}

bool ReadCount(const char* text, long& count) {
    const char* end = text + std::strlen(text);
    const auto [last, failure] = std::from_chars(text, end, count);
    return failure == std::errc() && last == end && count >= SettleReadings;
}

// Every reading of the run; false with a message at the first wrong one.
bool Soak(const DriverLibrary& driver, long readings, Usage& settled, std::string& error) {
    const SimConfig meter;
    const double values[] = {meter.ph, meter.mv, meter.celsius};
    for (long i = 0; i < readings; ++i) {
        const auto channel = static_cast<int16_t>(i % 3);
        const double value = driver.EAD(channel);
        if (value != values[channel]) {
            char message[128];
            std::snprintf(message, sizeof message, "reading %ld, of channel %d, gave %.17g instead of %.17g", i + 1,
                          channel, value, values[channel]);
            error = message;
            return false;
        }
        if (i + 1 == SettleReadings)
            settled = Now();
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    long readings = DefaultReadings;
    if (argc > 2 || (argc == 2 && !ReadCount(argv[1], readings))) {
        if (argc > 2)
            std::fprintf(stderr, "soak: unexpected argument '%s'\n", argv[2]);
        else
            std::fprintf(stderr, "soak: '%s' is not a whole number of %ld or more\n", argv[1], SettleReadings);
        std::fprintf(stderr, "Usage: soak [READINGS]   (READINGS: %ld unless given)\n", DefaultReadings);
        return 2;
    }
    // A process of its own: the simulator's record of what it received grows
    // with every reading and must not count as ours.
    ChildProcess meter;
    std::string error;
    std::string device;
    if (!StartChild({METER_SIM_PATH}, meter, error))
        return Fail(error);
    if (!ReceiveLine(meter, device, std::chrono::seconds(5))) {
        EndChild(meter, SIGTERM);
        return Fail("the meter simulator printed no device");
    }
    setenv("ACIDCOM_COM2", device.c_str(), 1);
    DriverLibrary driver;
    if (!LoadDriverLibrary(ACIDCOM2_PATH, driver, error)) {
        EndChild(meter, SIGTERM);
        return Fail(std::string(ACIDCOM2_PATH) + ": " + error);
    }

    Usage settled{};
    const auto start = Clock::now();
    const bool right = Soak(driver, readings, settled, error);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage end = Now();
    UnloadDriverLibrary(driver);
    EndChild(meter, SIGTERM);
    if (!right)
        return Fail(error);

    std::printf("soak: %ld readings in %.2f s, %.0f readings/s\n", readings, seconds, readings / seconds);
    std::printf("soak: open descriptors: %d after %ld readings, %d at the end\n", settled.descriptors, SettleReadings,
                end.descriptors);
    std::printf("soak: resident memory: %ld KiB after %ld readings, %ld KiB at the end (%+ld KiB; %ld allowed)\n",
                settled.residentKiB, SettleReadings, end.residentKiB, end.residentKiB - settled.residentKiB,
                ResidentAllowanceKiB);
    std::fflush(stdout);
    if (settled.descriptors < 0 || settled.residentKiB < 0 || end.descriptors < 0 || end.residentKiB < 0)
        return Fail("cannot read /proc/self/fd or /proc/self/status");
    if (end.descriptors > settled.descriptors)
        return Fail("open descriptors grew by " + std::to_string(end.descriptors - settled.descriptors));
    if (end.residentKiB - settled.residentKiB > ResidentAllowanceKiB)
        return Fail("resident memory grew by " + std::to_string(end.residentKiB - settled.residentKiB) + " KiB");
    return 0;
}
