// SPDX-License-Identifier: MIT
#include "companion_figures.h"

#include "bench_meter.h"
#include "dialogue.h"
#include "dialogue_medians.h"
#include "libacidcom.h"

#include <atomic>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Times EAD and acidcom_meter_read in alternation, first on two devices and then on one, and
// afterwards compares the CPU per reading of one thread with that of a crowd. InTurns fills the
// series for the first two parts, from which MeasureCompanion takes medians and ratios.
// CpuPerReading does the crowd part on handles of its own, using the process clock because the
// work is spread over threads.
constexpr int Rounds = 1000;
constexpr int CrowdThreads = 64;
constexpr int CrowdReadings = 20; // by each thread of the crowd

double ProcessCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

Dialogue ThroughCompanion(acidcom_meter* meter) {
    Dialogue dialogue;
    acidcom_meter_reading reading{};
    reading.size = sizeof reading;
    // The handle was opened by the caller, so the clocks cover the read alone.
    const Stopwatch watch;
    acidcom_meter_read(meter, 0, -1, &reading);
    watch.Stop(dialogue);
    dialogue.answered = reading.status == ACIDCOM_VALUE && reading.value == MeterPh;
    return dialogue;
}

// This process's CPU per reading while threads read count readings each, each on a handle of its own.
double CpuPerReading(const std::string& device, int threads, int count) {
    // Handles are opened before the clock starts and closed after it is read, so neither is
    // counted; starting and joining the threads is.
    std::vector<acidcom_meter*> meters;
    for (int i = 0; i < threads; ++i)
        meters.push_back(acidcom_open(device.c_str()));
    // An exception leaving a thread would end the process, so the threads only count failures and
    // the caller throws after joining them.
    std::atomic<int> failed{0};
    const double start = ProcessCpuUs();
    std::vector<std::thread> readers;
    for (acidcom_meter* meter : meters)
        readers.emplace_back([&failed, meter, count] {
            for (int i = 0; i < count; ++i)
                failed += !ThroughCompanion(meter).answered;
        });
    // All readers must be done before the clock is read and their handles are closed.
    for (std::thread& reader : readers)
        reader.join();
    const double used = ProcessCpuUs() - start;
    for (acidcom_meter* meter : meters)
        acidcom_close(meter);
    // Checked after the closes, so that throwing leaves no handle open.
    if (failed > 0)
        throw std::runtime_error("a reading of the crowd on one device gave no value");
    return used / (threads * count);
}

// Rounds of one reading through each, the first of each round turning from round to round.
void InTurns(const DriverLibrary& driver, acidcom_meter* meter, std::vector<Dialogue>& deliverable,
             std::vector<Dialogue>& companion) {
    // Unmeasured first readings of both: page faults, and the deliverable's start-up open.
    ThroughDeliverable(driver);
    ThroughCompanion(meter);
    for (int round = 0; round < Rounds; ++round) {
        // Even rounds start with the deliverable, odd ones with the companion, so neither always
        // runs second.
        const bool companionFirst = round % 2 == 1;
        if (companionFirst)
            companion.push_back(ThroughCompanion(meter));
        deliverable.push_back(ThroughDeliverable(driver));
        if (!companionFirst)
            companion.push_back(ThroughCompanion(meter));
        if (!deliverable.back().answered || !companion.back().answered)
            throw std::runtime_error("a prompt reading through the deliverable or the companion gave no value");
    }
}

} // namespace

CompanionFigures MeasureCompanion(const DriverLibrary& driver, const std::string& ownDevice,
                                  const std::string& twinDevice) {
    CompanionFigures figures;
    figures.rounds = Rounds;
    acidcom_meter* twin = acidcom_open(twinDevice.c_str());
    std::vector<Dialogue> deliverable, companion;
    InTurns(driver, twin, deliverable, companion);
    acidcom_close(twin);
    figures.deliverableWallUs = Median(deliverable, &Dialogue::wallMs) * 1000;
    figures.deliverableCpuUs = Median(deliverable, &Dialogue::cpuMs) * 1000;
    figures.companionWallUs = Median(companion, &Dialogue::wallMs) * 1000;
    figures.companionCpuUs = Median(companion, &Dialogue::cpuMs) * 1000;
    // Both series hold one entry per round, so each rotation compares the same 100 rounds; above 1
    // the companion costs more.
    figures.wallRatio = RotationRatio(companion, deliverable, &Dialogue::wallMs).median;
    figures.cpuRatio = RotationRatio(companion, deliverable, &Dialogue::cpuMs).median;

    acidcom_meter* shared = acidcom_open(ownDevice.c_str());
    std::vector<Dialogue> both;
    // Both outputs are the same vector, so the medians below are over 2000 dialogues, half from
    // each library.
    InTurns(driver, shared, both, both);
    acidcom_close(shared);
    figures.sharedWallUs = Median(both, &Dialogue::wallMs) * 1000;
    figures.sharedCpuUs = Median(both, &Dialogue::cpuMs) * 1000;

    figures.threads = CrowdThreads;
    // The lone thread makes 64 * 20 / 4 = 320 readings and the crowd 1280; dividing by the number
    // of readings makes the two comparable.
    figures.oneThreadCpuUs = CpuPerReading(twinDevice, 1, CrowdThreads * CrowdReadings / 4);
    figures.crowdCpuUs = CpuPerReading(twinDevice, CrowdThreads, CrowdReadings);
    return figures;
}
