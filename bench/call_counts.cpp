// SPDX-License-Identifier: MIT
#include "call_counts.h"
#include "bench_meter.h"
#include "driver_library.h"
#include "poll_dialogue.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Runs this same program under strace twice, for 1 reading and for 201, and spreads the difference
// over the 200 extra ones, so that costs common to both runs cancel. CountCalls and Run are the
// parent's side. ReadOnly and PollOnly are what the child executes, and their exit status decides
// whether Run uses the table.
constexpr int CountedReadings = 200;

struct Totals {
    // Stays -1 when no table was read; zero sends is a valid result, so calls alone carries the
    // failure.
    long calls = -1;
    long sends = 0;
};

// The calls of `self arguments count`, by strace's table.
Totals Run(const std::string& self, const std::string& arguments, int count) {
    // The process id keeps benches that run at the same time out of each other's report.
    const std::string report =
        std::filesystem::temp_directory_path() / ("reading_bench_calls_" + std::to_string(getpid()));
    const std::string command =
        "strace -f -c -o " + report + " " + self + " " + arguments + " " + std::to_string(count) + " >/dev/null 2>&1";
    Totals totals;
    // strace passes on the exit status of the program it ran, so a failed reading ends here just
    // as a missing strace does.
    if (std::system(command.c_str()) != 0) {
        std::remove(report.c_str());
        return totals;
    }
    std::ifstream file(report);
    std::string line;
    // "% time     seconds  usecs/call     calls    errors syscall", then
    // " 12.34    0.000123           1       201           sendto", and the total.
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string share, seconds, perCall, calls, fifth, sixth;
        if (!(fields >> share >> seconds >> perCall >> calls >> fifth))
            continue;
        // The errors column is blank for a call that had none, which makes the name the fifth
        // field instead of the sixth.
        fields >> sixth;
        const std::string name = sixth.empty() ? fifth : sixth;
        const long number = std::atol(calls.c_str());
        if (name == "total")
            totals.calls = number;
        else if (name == "sendto" || name == "sendmsg")
            totals.sends += number;
    }
    std::remove(report.c_str());
    return totals;
}

} // namespace

CallCount CountCalls(const std::string& self, const std::string& arguments, const std::string& address) {
    // The child inherits this through the shell and strace; it stays set after the return.
    setenv("ACIDCOM_COM2", address.c_str(), 1);
    const Totals few = Run(self, arguments, 1);
    const Totals many = Run(self, arguments, 1 + CountedReadings);
    CallCount count;
    if (few.calls >= 0 && many.calls >= 0) {
        // For example, 60 calls in the short run and 1860 in the long one give 1800 / 200 = 9 per
        // reading.
        count.calls = static_cast<double>(many.calls - few.calls) / CountedReadings;
        count.sends = static_cast<double>(many.sends - few.sends) / CountedReadings;
    }
    return count;
}

int ReadOnly(int count, const char* library) {
    DriverLibrary driver;
    std::string error;
    if (!LoadDriverLibrary(library, driver, error)) {
        std::fprintf(stderr, "reading_bench: cannot load %s: %s\n", library, error.c_str());
        return 1;
    }
    int values = 0;
    // A reading of -777.0 does not stop the loop, but one is enough to make the exit status 1.
    for (int reading = 0; reading < count; ++reading)
        values += driver.EAD(0) != -777.0 ? 1 : 0;
    UnloadDriverLibrary(driver);
    return values == count ? 0 : 1;
}

int PollOnly(const char* kind, int count, const char* device) {
    // Every kind but "least" selects the library's calls.
    const PollKind poll = std::strcmp(kind, "least") == 0 ? PollKind::Least : PollKind::LibraryCalls;
    for (int reading = 0; reading < count; ++reading) {
        bool answered = false;
        std::string error;
        if (!PollDialogue(poll, device, PhQuery, PhReplyLine, ReplyLimitMs, answered, error) || !answered) {
            std::fprintf(stderr, "reading_bench: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
