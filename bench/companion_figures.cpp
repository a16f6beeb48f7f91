#include "companion_figures.h"

#include "dialogue.h"
#include "libacidcom.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int Rounds = 1000;
constexpr int Rotations = 10;
constexpr int CrowdThreads = 64;
constexpr int CrowdReadings = 20; // by each thread of the crowd
constexpr double Ph = 7.02;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double ProcessCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

Dialogue ThroughCompanion(acidcom_meter* meter) {
    Dialogue dialogue;
    acidcom_meter_reading reading{};
    reading.size = sizeof reading;
    const Stopwatch watch;
    acidcom_meter_read(meter, 0, -1, &reading);
    watch.Stop(dialogue);
    dialogue.answered = reading.status == ACIDCOM_VALUE && reading.value == Ph;
    return dialogue;
}

Dialogue ThroughDeliverable(const DriverLibrary& driver) {
    Dialogue dialogue;
    const Stopwatch watch;
    const double value = driver.EAD(0);
    watch.Stop(dialogue);
    dialogue.answered = value == Ph;
    return dialogue;
}

// The median over the rotations of the ratio of their medians.
double RotationRatio(const std::vector<Dialogue>& over, const std::vector<Dialogue>& under, double Dialogue::*field) {
    std::vector<double> ratios;
    const size_t size = over.size() / Rotations;
    for (size_t at = 0; at + size <= over.size(); at += size) {
        std::vector<double> a, b;
        for (size_t i = at; i < at + size; ++i) {
            a.push_back(over[i].*field);
            b.push_back(under[i].*field);
        }
        ratios.push_back(Median(a) / Median(b));
    }
    return Median(ratios);
}

// This process's CPU per reading while threads read count readings each, each on a handle of its own.
double CpuPerReading(const std::string& device, int threads, int count) {
    std::vector<acidcom_meter*> meters;
    for (int i = 0; i < threads; ++i)
        meters.push_back(acidcom_open(device.c_str()));
    std::atomic<int> failed{0};
    const double start = ProcessCpuUs();
    std::vector<std::thread> readers;
    for (acidcom_meter* meter : meters)
        readers.emplace_back([&failed, meter, count] {
            for (int i = 0; i < count; ++i)
                failed += !ThroughCompanion(meter).answered;
        });
    for (std::thread& reader : readers)
        reader.join();
    const double used = ProcessCpuUs() - start;
    for (acidcom_meter* meter : meters)
        acidcom_close(meter);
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

double MedianUs(const std::vector<Dialogue>& dialogues, double Dialogue::*field) {
    std::vector<double> values;
    for (const Dialogue& dialogue : dialogues)
        values.push_back(dialogue.*field * 1000);
    return Median(values);
}

} // namespace

CompanionFigures MeasureCompanion(const DriverLibrary& driver, const std::string& ownDevice,
                                  const std::string& twinDevice) {
    CompanionFigures figures;
    acidcom_meter* twin = acidcom_open(twinDevice.c_str());
    std::vector<Dialogue> deliverable, companion;
    InTurns(driver, twin, deliverable, companion);
    acidcom_close(twin);
    figures.deliverableWallUs = MedianUs(deliverable, &Dialogue::wallMs);
    figures.deliverableCpuUs = MedianUs(deliverable, &Dialogue::cpuMs);
    figures.companionWallUs = MedianUs(companion, &Dialogue::wallMs);
    figures.companionCpuUs = MedianUs(companion, &Dialogue::cpuMs);
    figures.wallRatio = RotationRatio(companion, deliverable, &Dialogue::wallMs);
    figures.cpuRatio = RotationRatio(companion, deliverable, &Dialogue::cpuMs);

    acidcom_meter* shared = acidcom_open(ownDevice.c_str());
    std::vector<Dialogue> both;
    InTurns(driver, shared, both, both);
    acidcom_close(shared);
    figures.sharedWallUs = MedianUs(both, &Dialogue::wallMs);
    figures.sharedCpuUs = MedianUs(both, &Dialogue::cpuMs);

    figures.threads = CrowdThreads;
    figures.oneThreadCpuUs = CpuPerReading(twinDevice, 1, CrowdThreads * CrowdReadings / 4);
    figures.crowdCpuUs = CpuPerReading(twinDevice, CrowdThreads, CrowdReadings);
    return figures;
}
