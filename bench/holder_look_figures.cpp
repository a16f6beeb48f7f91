#include "holder_look_figures.h"
#include "dialogue.h"
#include "driver_library.h"
#include "lock_holders.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr int Looks = 50;
constexpr int CountedReadings = 200;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void CountProcesses(HolderLookFigures& figures) {
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        ++figures.processes;
        std::error_code unreadable;
        for (auto fd = std::filesystem::directory_iterator(process.path() / "fd", unreadable);
             fd != std::filesystem::directory_iterator(); fd.increment(unreadable))
            ++figures.descriptors;
    }
}

// The calls that `self --read count library` makes, by strace's count; -1 without strace.
long CountCalls(const std::string& self, const std::string& library, int count) {
    const std::string report = std::filesystem::temp_directory_path() / ("reading_bench_calls_" + std::to_string(getpid()));
    const std::string command = "strace -f -c -o " + report + " " + self + " --read " + std::to_string(count) + " " +
                                library + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return -1;
    std::ifstream file(report);
    std::string line, last;
    while (std::getline(file, line))
        if (line.find(" total") != std::string::npos)
            last = line;
    std::remove(report.c_str());
    // "100.00    0.012345          12      1234       12 total"
    std::istringstream fields(last);
    double share = 0, seconds = 0;
    long perCall = 0, calls = -1;
    fields >> share >> seconds >> perCall >> calls;
    return calls;
}

} // namespace

HolderLookFigures MeasureHolderLook(const std::string& self, const std::string& library, const std::string& device) {
    HolderLookFigures figures;
    CountProcesses(figures);
    std::vector<double> wall, cpu;
    for (int look = 0; look < Looks; ++look) {
        Dialogue dialogue;
        const Stopwatch watch;
        comm::OtherHolder(device.c_str());
        watch.Stop(dialogue);
        wall.push_back(dialogue.wallMs * 1000);
        cpu.push_back(dialogue.cpuMs * 1000);
    }
    figures.lookWallUs = Median(wall);
    figures.lookCpuUs = Median(cpu);
    // The start-up, the first look and the unload are in both runs: the difference is the readings'.
    const long few = CountCalls(self, library, 1);
    const long many = CountCalls(self, library, 1 + CountedReadings);
    if (few >= 0 && many >= 0)
        figures.callsPerReading = static_cast<double>(many - few) / CountedReadings;
    return figures;
}

int ReadOnly(int count, const char* library) {
    DriverLibrary driver;
    std::string error;
    if (!LoadDriverLibrary(library, driver, error)) {
        std::fprintf(stderr, "reading_bench: cannot load %s: %s\n", library, error.c_str());
        return 1;
    }
    int values = 0;
    for (int reading = 0; reading < count; ++reading)
        values += driver.EAD(0) != -777.0 ? 1 : 0;
    UnloadDriverLibrary(driver);
    return values == count ? 0 : 1;
}
