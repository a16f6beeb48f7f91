// Timing of whole readings against the simulated meter over a pseudo-terminal,
// each figure set beside a baseline measured in the same run:
//  - a whole reading (open to close) against a bare round trip on the pty;
//  - the CPU time of a silent 1000 ms wait against a loop that spins as long;
//  - how late the line ends after the time limit.
#include "meter_sim.h"
#include "ph_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double WallMs(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The same dialogue without the driver: write the query, wait for the CR.
double BareRoundTripMs(const std::string& device) {
    const auto start = Clock::now();
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (write(fd, "?RD pH\r", 7) != 7)
        std::perror("write");
    char byte = 0;
    while (byte != '\r') {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 1000);
        if (read(fd, &byte, 1) != 1)
            byte = 0;
    }
    close(fd);
    return WallMs(start);
}

MeterSim* Simulator(SimConfig config) {
    std::string error;
    MeterSim* sim = StartMeterSim(config, &error);
    if (!sim) {
        std::fprintf(stderr, "reading_bench: cannot start the simulator: %s\n", error.c_str());
        std::exit(1);
    }
    setenv("ACIDCOM_COM2", SimDevicePath(sim).c_str(), 1);
    return sim;
}

bool Report(const char* what, double value, const char* unit, double budget) {
    const bool ok = value <= budget;
    std::printf("%-44s %10.3f %-3s (budget %g) %s\n", what, value, unit, budget, ok ? "ok" : "OVER");
    return ok;
}

} // namespace

int main() {
    bool ok = true;
    {
        MeterSim* sim = Simulator({});
        const std::string device = SimDevicePath(sim);
        std::vector<double> wall, cpu, bare;
        for (int i = 0; i < 2000; ++i) {
            const double cpuStart = ThreadCpuMs();
            const auto start = Clock::now();
            if (EAD(0) != 7.02) {
                std::fprintf(stderr, "reading_bench: reading %d gave no value\n", i);
                return 1;
            }
            wall.push_back(WallMs(start) * 1000);
            cpu.push_back((ThreadCpuMs() - cpuStart) * 1000);
            bare.push_back(BareRoundTripMs(device) * 1000);
        }
        StopMeterSim(sim);
        ok &= Report("whole reading, median wall", Median(wall), "us", 100);
        std::printf("%-44s %10.3f us\n", "whole reading, median CPU", Median(cpu));
        std::printf("%-44s %10.3f us\n", "bare pty round trip, median wall", Median(bare));
        std::printf("%-44s %10.2f x\n", "reading / bare round trip", Median(wall) / Median(bare));
    }
    {
        MeterSim* sim = Simulator({.fault = SimFault::Silent});
        std::vector<double> cpu, late;
        for (int i = 0; i < 3; ++i) {
            const double cpuStart = ThreadCpuMs();
            const auto start = Clock::now();
            EAD(0);
            late.push_back(WallMs(start) - 1000);
            cpu.push_back(ThreadCpuMs() - cpuStart);
        }
        StopMeterSim(sim);
        const double spinStart = ThreadCpuMs();
        const auto start = Clock::now();
        while (WallMs(start) < 1000) {
        }
        const double spin = ThreadCpuMs() - spinStart;
        ok &= Report("silent 1000 ms wait, median CPU", Median(cpu), "ms", 10);
        std::printf("%-44s %10.3f ms\n", "spinning 1000 ms, CPU", spin);
        std::printf("%-44s %10.4f x\n", "silent wait / spinning", Median(cpu) / spin);
        ok &= Report("line end after the limit, worst", *std::max_element(late.begin(), late.end()), "ms", 5);
    }
    return ok ? 0 : 1;
}
