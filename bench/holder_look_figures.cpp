// SPDX-License-Identifier: MIT
#include "holder_look_figures.h"
#include "dialogue.h"
#include "lock_holders.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// Counts the processes and open descriptors under /proc, then times 50 calls of comm::OtherHolder
// and keeps the median wall and CPU time. The counts show how much there was to walk when the
// times were taken.
constexpr int Looks = 50;

// Needs at least one value, which the fixed number of looks provides.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void CountProcesses(HolderLookFigures& figures) {
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename();
        // Only names made up of digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ++figures.processes;
        // A process whose fd directory cannot be opened still counts as a process but adds no
        // descriptors.
        std::error_code unreadable;
        for (auto fd = std::filesystem::directory_iterator(process.path() / "fd", unreadable);
             fd != std::filesystem::directory_iterator(); fd.increment(unreadable))
            ++figures.descriptors;
    }
}

} // namespace

HolderLookFigures MeasureHolderLook(const std::string& device) {
    HolderLookFigures figures;
    CountProcesses(figures);
    std::vector<double> wall, cpu;
    for (int look = 0; look < Looks; ++look) {
        Dialogue dialogue;
        const Stopwatch watch;
        // Only the cost matters here, so the result is dropped.
        comm::OtherHolder(device.c_str());
        watch.Stop(dialogue);
        wall.push_back(dialogue.wallMs * 1000);
        cpu.push_back(dialogue.cpuMs * 1000);
    }
    figures.lookWallUs = Median(wall);
    figures.lookCpuUs = Median(cpu);
    return figures;
}
