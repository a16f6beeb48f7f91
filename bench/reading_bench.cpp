// SPDX-License-Identifier: MIT
// Timing of a whole pH reading through the driver library, loaded with
// dlopen as a host loads it, side by side with the same dialogue done with
// pyserial and with two plain C loops that wait in poll() (the least calls,
// and the library's calls), all against simulated meters in processes of
// their own; and over the network on loopback, the library beside pyserial,
// against the simulator's listener (raw TCP) and against ser2net serving the
// simulator's terminal (raw and RFC 2217, with and without its chardelay);
// what the look for other holders of the device costs; the system calls of
// each kind of reading as strace counts them; and a prompt reading through
// the companion library beside the deliverable's, with the CPU per reading of
// 64 threads on one device against one thread.
// The contenders take turns in every round, so that noise on the machine
// falls on all of them alike. Prints a table and the targets; exits non-zero
// only when a reading is broken or the bench cannot be set up.
//
// Usage: reading_bench [LIBRARY]   (default: the ACIDCOM2.so of this build)
#include "bench_meter.h"
#include "call_counts.h"
#include "companion_figures.h"
#include "device_server.h"
#include "dialogue.h"
#include "dialogue_medians.h"
#include "driver_library.h"
#include "holder_look_figures.h"
#include "meter_process.h"
#include "poll_dialogue.h"
#include "pyserial_client.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The C loops read one meter, pyserial another: pyserial's line settings
// differ from the loops', and a loop that found them would set the line at
// each reading.
enum Contender { Library, Pyserial, PollLeast, PollLibraryCalls, ContenderCount };
constexpr const char* ContenderNames[ContenderCount] = {"library", "pyserial", "C, 7 calls", "C, lib calls"};

using Series = std::array<std::vector<Dialogue>, ContenderCount>;

constexpr auto Wall = &Dialogue::wallMs;
constexpr auto Cpu = &Dialogue::cpuMs;
constexpr auto Switches = &Dialogue::contextSwitches;

// What a dialogue with the meter must have done, else the bench is measuring a fault.
enum class Expected { Value, WholeWait };

// The simulated meters, each read in a series of rounds of its own, in this order.
enum MeterName {
    Prompt,
    Paced,
    Network,
    Pausing,
    Ser2netRaw,
    Ser2netRfc2217,
    DelayedRaw,
    DelayedRfc2217,
    Silent,
    MeterCount
};

// A kind of simulated meter, how it is reached, and its series.
struct MeterRun {
    const char* name;
    std::vector<std::string> options = {}; // meter-sim's, beside the pH
    int rounds;
    std::vector<std::string> scriptOptions = {}; // pyserial_dialogue.py's
    std::optional<ServerMode> server = {};       // ser2net in front of the simulator's terminal
    bool charDelay = false;                      // ser2net's chardelay on
    int gapMs = 0;                               // from one dialogue to the next
    Expected expected = Expected::Value;
};

// ser2net's readings are 30 ms apart as a host that reads a few channels in
// turn: a server that leaves Nagle on then holds each reply behind our delayed
// acknowledgement.
constexpr int Ser2netGapMs = 30;

// In the order of MeterName.
const MeterRun MeterRuns[MeterCount] = {
    {.name = "prompt", .rounds = 1000},
    {.name = "paced", .options = {"--paced"}, .rounds = 100},
    {.name = "network", .options = {"--listen", "127.0.0.1:0"}, .rounds = 1000, .scriptOptions = {"--no-close-pause"}},
    // pyserial's socket:// close sleeps 300 ms: a few rounds show it.
    {
        .name = "network (pyserial with its close's pause)",
        .options = {"--listen", "127.0.0.1:0"},
        .rounds = 20,
    },
    {.name = "ser2net raw",
     .rounds = 100,
     .scriptOptions = {"--no-close-pause"},
     .server = ServerMode::Raw,
     .gapMs = Ser2netGapMs},
    // pyserial's RFC 2217 open waits for the negotiation, half a second: a few rounds show it.
    {.name = "ser2net RFC 2217", .rounds = 20, .server = ServerMode::Rfc2217, .gapMs = Ser2netGapMs},
    // With ser2net's chardelay on, each reply waits a few character times there.
    {.name = "ser2net raw, chardelay",
     .rounds = 20,
     .scriptOptions = {"--no-close-pause"},
     .server = ServerMode::Raw,
     .charDelay = true,
     .gapMs = Ser2netGapMs},
    {.name = "ser2net RFC 2217, chardelay",
     .rounds = 20,
     .server = ServerMode::Rfc2217,
     .charDelay = true,
     .gapMs = Ser2netGapMs},
    // Last: a reading that ran out of time leaves the port owed a reply, and
    // the next one, on whichever meter, drops the first line it receives.
    {.name = "silent", .options = {"--fault", "silent"}, .rounds = 5, .expected = Expected::WholeWait},
};

// Thrown rather than exiting, so that the simulators and Python are stopped on the way out.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message) { throw Failure(message); }

std::vector<std::string> SimOptions(const MeterRun& run) {
    std::vector<std::string> options{"--ph", MeterPhOption};
    options.insert(options.end(), run.options.begin(), run.options.end());
    return options;
}

// Where a client reaches the meter: ser2net's URL when a server mode is
// given, else the simulator's own address (its URL when it listens).
std::string ServedAddress(const char* what, const MeterProcess& process, const std::optional<ServerMode>& mode,
                          DeviceServer& server, bool charDelay) {
    if (!process.Started())
        Fail(std::string("cannot start the ") + what + " simulator: " + process.Error());
    if (!mode)
        return process.Address();
    std::string error;
    if (!StartDeviceServer(process.Device(), *mode, server, error, charDelay))
        Fail(std::string("cannot start ser2net for the ") + what + " meter: " + error);
    return std::string(SchemeOf(*mode)) + "://127.0.0.1:" + std::to_string(server.port);
}

// pyserial's RFC 2217 client fails on a server whose terminal refuses the
// modem control lines (a pty) unless told to ignore that.
std::string PyserialAddress(const std::string& address, const std::optional<ServerMode>& mode) {
    return mode == ServerMode::Rfc2217 ? address + "?ign_set_control" : address;
}

// Whether the library opens the simulator's terminal itself, not a network address.
bool OnTerminal(const MeterRun& run) {
    return !run.server && std::find(run.options.begin(), run.options.end(), "--listen") == run.options.end();
}

// How many contenders take part, the first ones: over the network only the
// library and pyserial, as the C loops speak to terminals.
int Contenders(const MeterRun& run) { return OnTerminal(run) ? ContenderCount : PollLeast; }

// One simulated meter, ser2net in front of it when the run says, and a
// pyserial companion pointed at it. On a terminal the other contenders read
// twins of their own (pyserial one, the C loops another): another program's
// open of the library's device between two of its readings makes its next
// open look for holders, which a meter with one reader never costs.
struct Meter {
    explicit Meter(const MeterRun& run)
        : name(run.name), process(ACIDCOM_BENCH_SIM, SimOptions(run)),
          address(ServedAddress(run.name, process, run.server, server, run.charDelay)),
          twin(OnTerminal(run) ? std::make_unique<MeterProcess>(ACIDCOM_BENCH_SIM, SimOptions(run)) : nullptr),
          loopTwin(OnTerminal(run) ? std::make_unique<MeterProcess>(ACIDCOM_BENCH_SIM, SimOptions(run)) : nullptr),
          rivalAddress(twin ? ServedAddress(run.name, *twin, {}, server, false) : address),
          loopAddress(loopTwin ? ServedAddress(run.name, *loopTwin, {}, server, false) : address),
          python(ACIDCOM_BENCH_PYTHON, ACIDCOM_BENCH_SCRIPT, PyserialAddress(rivalAddress, run.server),
                 run.scriptOptions) {}
    ~Meter() { StopDeviceServer(server); }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
    const char* name;
    MeterProcess process;
    DeviceServer server;
    std::string address;
    std::unique_ptr<MeterProcess> twin;     // pyserial's meter on a terminal
    std::unique_ptr<MeterProcess> loopTwin; // the C loops' meter on a terminal
    std::string rivalAddress;
    std::string loopAddress;
    PyserialClient python;
};

Dialogue Hold(Contender contender, const DriverLibrary& driver, Meter& meter) {
    Dialogue dialogue;
    std::string error;
    switch (contender) {
    case Library: {
        // The device map is read at every open, so the one library serves each meter in turn.
        setenv("ACIDCOM_COM2", meter.address.c_str(), 1);
        dialogue = ThroughDeliverable(driver);
        break;
    }
    case Pyserial:
        if (!meter.python.Run(PhReplyLine, dialogue, error))
            Fail(error);
        break;
    case PollLeast:
    case PollLibraryCalls: {
        const PollKind kind = contender == PollLeast ? PollKind::Least : PollKind::LibraryCalls;
        const Stopwatch watch;
        const bool held =
            PollDialogue(kind, meter.loopAddress, PhQuery, PhReplyLine, ReplyLimitMs, dialogue.answered, error);
        watch.Stop(dialogue);
        if (!held)
            Fail(std::string(ContenderNames[contender]) + ": " + error);
        break;
    }
    case ContenderCount:
        break;
    }
    return dialogue;
}

// A first round that is not counted: page faults, Python's first calls, the
// library's start-up open and the first open of a device, which looks for
// its other holders, are not what is measured. Then the run's rounds, in
// which each of its contenders holds one dialogue, in an order that turns
// from round to round, each dialogue the run's gap after the one before. A
// broken dialogue ends the bench.
Series Measure(const DriverLibrary& driver, Meter& meter, const MeterRun& run) {
    const int contenders = Contenders(run);
    for (int contender = 0; contender < contenders; ++contender)
        Hold(static_cast<Contender>(contender), driver, meter);
    Series series;
    for (int round = 0; round < run.rounds; ++round)
        for (int turn = 0; turn < contenders; ++turn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(run.gapMs));
            const auto contender = static_cast<Contender>((round + turn) % contenders);
            const Dialogue dialogue = Hold(contender, driver, meter);
            const std::string which = std::string("reading ") + std::to_string(round + 1) + " by the " +
                                      ContenderNames[contender] + " on the " + meter.name + " meter ";
            if (run.expected == Expected::Value && !dialogue.answered)
                Fail(which + "gave no value");
            if (run.expected == Expected::WholeWait && (dialogue.answered || dialogue.wallMs < ReplyLimitMs))
                Fail(which + "did not wait out the limit");
            series[contender].push_back(dialogue);
        }
    return series;
}

// How long after the limit the latest of the dialogues ended.
double LatestPastLimit(const std::vector<Dialogue>& dialogues) {
    double worst = 0;
    for (const Dialogue& dialogue : dialogues)
        worst = std::max(worst, dialogue.wallMs - ReplyLimitMs);
    return worst;
}

// A row of the figures: one clock of one meter's series, for every contender.
struct FigureRow {
    const char* what;
    const char* unit;
    MeterName meter;
    double Dialogue::*field; // of the median; none: the latest end past the limit
    double scale;            // from the field's unit to the row's
};

const FigureRow FigureRows[] = {
    {"reading: wall, median", "us", Prompt, Wall, 1000},
    {"reading: CPU, median", "us", Prompt, Cpu, 1000},
    {"reading: context switches, median", "", Prompt, Switches, 1},
    {"paced reading: wall, median", "ms", Paced, Wall, 1},
    {"paced reading: CPU, median", "us", Paced, Cpu, 1000},
    {"silent: wait, CPU, median", "ms", Silent, Cpu, 1},
    {"silent: context switches, median", "", Silent, Switches, 1},
    {"silent: line end after 1000 ms, worst", "ms", Silent, nullptr, 1},
    {"raw TCP reading: wall, median", "us", Network, Wall, 1000},
    {"raw TCP reading: CPU, median", "us", Network, Cpu, 1000},
    {"raw TCP, pyserial's close pause: wall, med.", "ms", Pausing, Wall, 1},
    {"ser2net raw: wall, median", "ms", Ser2netRaw, Wall, 1},
    {"ser2net raw: CPU, median", "us", Ser2netRaw, Cpu, 1000},
    {"ser2net RFC 2217: wall, median", "ms", Ser2netRfc2217, Wall, 1},
    {"ser2net RFC 2217: CPU, median", "us", Ser2netRfc2217, Cpu, 1000},
    {"ser2net raw, chardelay: wall, median", "ms", DelayedRaw, Wall, 1},
    {"ser2net RFC 2217, chardelay: wall, med.", "ms", DelayedRfc2217, Wall, 1},
};

// The library's readings of the prompt meter over each C loop's.
const struct {
    const char* what;
    Contender loop;
    double Dialogue::*field;
} LoopRatios[] = {
    {"wall, over the 7-call loop", PollLeast, Wall},
    {"CPU, over the 7-call loop", PollLeast, Cpu},
    {"wall, over the library's calls", PollLibraryCalls, Wall},
    {"CPU, over the library's calls", PollLibraryCalls, Cpu},
};

// A target: what it asks, the figure that shows it (the two sides of a
// ratio, or the one contender), the figure's value, and its bound: a
// comparison and a number as printed ("<= 1.05", "> 0").
struct Target {
    const char* what;
    const char* figure;
    double value;
    const char* unit;
    const char* bound;
    bool counted = false; // a count of system calls, which needs strace
};

bool Meets(double value, const std::string& bound) {
    const std::size_t space = bound.find(' ');
    const std::string comparison = bound.substr(0, space);
    const double limit = std::strtod(bound.c_str() + space + 1, nullptr);
    if (comparison == "<=")
        return value <= limit;
    if (comparison == ">=")
        return value >= limit;
    if (comparison == ">")
        return value > limit;
    Fail("a target's bound is no comparison: " + bound);
}

// Prints the target with whether it is met; returns that.
bool ShowTarget(const Target& target) {
    const bool met = Meets(target.value, target.bound);
    std::printf("  %-50s %-22s %8.2f %-3s %-8s %s\n", target.what, target.figure, target.value, target.unit,
                target.bound, met ? "ok" : "MISSED");
    return met;
}

// One rotation ratio, printed with its spread.
void ShowRatio(const char* what, const Ratio& ratio) {
    std::printf("  %-34s %6.3f (%.3f .. %.3f)\n", what, ratio.median, ratio.lowest, ratio.highest);
}

void ShowCount(const char* what, const CallCount& count) {
    if (count.calls < 0)
        std::printf("  %-34s %8s\n", what, "-");
    else
        std::printf("  %-34s %8.2f %8.2f\n", what, count.calls, count.sends);
}

void Bench(const std::string& self, const std::string& libraryPath) {
    std::vector<std::unique_ptr<Meter>> meters;
    for (const MeterRun& run : MeterRuns)
        meters.push_back(std::make_unique<Meter>(run));
    const Meter& prompt = *meters[Prompt];

    setenv("ACIDCOM_COM2", prompt.process.Device().c_str(), 1);
    DriverLibrary driver;
    std::string error;
    if (!LoadDriverLibrary(libraryPath, driver, error))
        Fail("cannot load " + libraryPath + ": " + error);

    std::printf("Readings of channel 0 (pH) against meter-sim in its own process; %u CPUs.\n",
                std::thread::hardware_concurrency());
    std::printf("Rounds: %d prompt, %d paced at 9600 baud, %d silent, %d over raw TCP on loopback (pyserial without "
                "the 300 ms pause of its socket:// close), %d with it, %d through ser2net raw and %d with RFC 2217 "
                "(readings %d ms apart; %d each with ser2net's chardelay on); in each round every contender reads "
                "once.\n\n",
                MeterRuns[Prompt].rounds, MeterRuns[Paced].rounds, MeterRuns[Silent].rounds, MeterRuns[Network].rounds,
                MeterRuns[Pausing].rounds, MeterRuns[Ser2netRaw].rounds, MeterRuns[Ser2netRfc2217].rounds, Ser2netGapMs,
                MeterRuns[DelayedRaw].rounds);
    std::array<Series, MeterCount> series;
    for (int meter = 0; meter < MeterCount; ++meter)
        series[meter] = Measure(driver, *meters[meter], MeterRuns[meter]);
    // Prompt meters of their own: the silent one's owed reply stays with its device.
    MeterProcess deliverableMeter(ACIDCOM_BENCH_SIM, {"--ph", MeterPhOption});
    MeterProcess companionMeter(ACIDCOM_BENCH_SIM, {"--ph", MeterPhOption});
    setenv("ACIDCOM_COM2", deliverableMeter.Device().c_str(), 1);
    const CompanionFigures companion = MeasureCompanion(driver, deliverableMeter.Device(), companionMeter.Device());
    UnloadDriverLibrary(driver);
    const HolderLookFigures looks = MeasureHolderLook(prompt.process.Device());
    const std::string readArguments = "--read " + libraryPath;
    const CallCount terminalCalls = CountCalls(self, readArguments, prompt.process.Device());
    const CallCount leastCalls = CountCalls(self, "--poll least " + prompt.loopAddress, prompt.loopAddress);
    const CallCount mirrorCalls = CountCalls(self, "--poll library " + prompt.loopAddress, prompt.loopAddress);
    const CallCount rawCalls = CountCalls(self, readArguments, meters[Network]->address);
    const CallCount telnetCalls = CountCalls(self, readArguments, meters[Ser2netRfc2217]->address);
    setenv("ACIDCOM_COM2", prompt.process.Device().c_str(), 1);

    std::printf("%-40s %-4s", "", "");
    for (const char* name : ContenderNames)
        std::printf(" %12s", name);
    std::printf("\n");
    for (const FigureRow& row : FigureRows) {
        std::printf("%-40s %-4s", row.what, row.unit);
        for (const std::vector<Dialogue>& dialogues : series[row.meter]) {
            const double value = row.field ? Median(dialogues, row.field) : LatestPastLimit(dialogues);
            if (std::isnan(value))
                std::printf(" %12s", "-");
            else
                std::printf(" %12.3f", value * row.scale);
        }
        std::printf("\n");
    }

    std::printf("\nThe library over a C loop, in %d rotations of %d readings: median (lowest .. highest)\n", Rotations,
                MeterRuns[Prompt].rounds / Rotations);
    for (const auto& ratio : LoopRatios)
        ShowRatio(ratio.what, RotationRatio(series[Prompt][Library], series[Prompt][ratio.loop], ratio.field));

    std::printf("\nSystem calls of one reading (strace -f -c, %s)         calls    sends\n",
                "the mean of 200 readings");
    ShowCount("library, pseudo-terminal", terminalCalls);
    ShowCount("C loop, 7 calls", leastCalls);
    ShowCount("C loop, the library's calls", mirrorCalls);
    ShowCount("library, raw TCP (meter-sim)", rawCalls);
    ShowCount("library, RFC 2217 (ser2net)", telnetCalls);

    std::printf("\nThe look for other holders of the device, on this machine's %d processes (%d descriptors "
                "seen): wall %.1f us, CPU %.1f us, median of one look.\n",
                looks.processes, looks.descriptors, looks.lookWallUs, looks.lookCpuUs);

    std::printf("\nA prompt reading through the companion library (acidcom_meter_read) beside the deliverable's "
                "EAD, in turns in this process, each on a meter of its own, %d rounds: median\n",
                companion.rounds);
    std::printf("  %-20s %10s %10s %8s\n", "", "EAD", "companion", "ratio");
    std::printf("  %-20s %10.1f %10.1f %8.3f\n", "wall, us", companion.deliverableWallUs, companion.companionWallUs,
                companion.wallRatio);
    std::printf("  %-20s %10.1f %10.1f %8.3f\n", "CPU, us", companion.deliverableCpuUs, companion.companionCpuUs,
                companion.cpuRatio);
    std::printf("The two in turns on one meter: wall %.1f us, CPU %.1f us, median of both (an open by the other "
                "library makes the next open look for other holders)\n",
                companion.sharedWallUs, companion.sharedCpuUs);
    const double crowdShare = companion.crowdCpuUs / companion.oneThreadCpuUs;
    std::printf("This process's CPU per prompt reading through the companion: one thread %.1f us, %d threads on the "
                "one device %.1f us (%.2f x)\n",
                companion.oneThreadCpuUs, companion.threads, companion.crowdCpuUs, crowdShare);

    // The median of one meter's readings by one contender, and the library's over a loop's in rotations.
    const auto median = [&series](MeterName meter, double Dialogue::*field, Contender contender) {
        return Median(series[meter][contender], field);
    };
    const auto overLoop = [&series](Contender loop, double Dialogue::*field) {
        return RotationRatio(series[Prompt][Library], series[Prompt][loop], field).median;
    };
    const double late = LatestPastLimit(series[Silent][Library]);
    const Target targets[] = {
        {"reading CPU at most 1.05 x the library's calls", "library / loop, rotations", overLoop(PollLibraryCalls, Cpu),
         "x", "<= 1.05"},
        {"reading CPU at most 1.15 x the 7-call loop's", "library / loop, rotations", overLoop(PollLeast, Cpu), "x",
         "<= 1.15"},
        {"reading wall at most 1.03 x the 7-call loop's", "library / loop, rotations", overLoop(PollLeast, Wall), "x",
         "<= 1.03"},
        {"prompt reading: at most 9 system calls", "library, mean", terminalCalls.calls, "", "<= 9", true},
        {"raw TCP reading: at most 10 system calls", "library, mean", rawCalls.calls, "", "<= 10", true},
        {"RFC 2217 reading: at most 12 system calls", "library, mean", telnetCalls.calls, "", "<= 12", true},
        {"RFC 2217 reading: at most 3 sends", "library, mean", telnetCalls.sends, "", "<= 3", true},
        {"reading at least 4 x faster than pyserial", "pyserial / library",
         median(Prompt, Wall, Pyserial) / median(Prompt, Wall, Library), "x", ">= 4"},
        {"paced reading CPU at most half of pyserial's", "library / pyserial",
         median(Paced, Cpu, Library) / median(Paced, Cpu, Pyserial), "x", "<= 0.5"},
        {"silent wait CPU at most 0.35 x pyserial's", "library / pyserial",
         median(Silent, Cpu, Library) / median(Silent, Cpu, Pyserial), "x", "<= 0.35"},
        {"silent wait at most 3 context switches", "library, median", median(Silent, Switches, Library), "", "<= 3"},
        {"line end at most 1.0 ms after the limit", "library, worst", late, "ms", "<= 1.0"},
        {"line end earlier than pyserial's", "pyserial - library", LatestPastLimit(series[Silent][Pyserial]) - late,
         "ms", "> 0"},
        {"raw TCP reading within 2 ms", "library, median", median(Network, Wall, Library), "ms", "<= 2"},
        {"raw TCP reading at least 3 x faster than pyserial", "pyserial / library",
         median(Pausing, Wall, Pyserial) / median(Pausing, Wall, Library), "x", ">= 3"},
        {"the same, pyserial without its close's pause", "pyserial / library",
         median(Network, Wall, Pyserial) / median(Network, Wall, Library), "x", ">= 3"},
        {"RFC 2217 reading through ser2net within 2 ms", "library, median", median(Ser2netRfc2217, Wall, Library), "ms",
         "<= 2"},
        {"companion reading wall at most 1.10 x EAD's", "companion / EAD, rotations", companion.wallRatio, "x",
         "<= 1.10"},
        {"companion reading CPU at most 1.25 x EAD's", "companion / EAD, rotations", companion.cpuRatio, "x",
         "<= 1.25"},
        {"64 threads on one device: CPU per reading", "64 threads / one", crowdShare, "x", "<= 2"},
    };
    std::printf("\nTargets\n");
    bool met = true;
    bool uncountedTold = false;
    for (const Target& target : targets) {
        if (target.counted && terminalCalls.calls < 0) {
            if (!uncountedTold)
                std::printf("  system calls: not counted (strace is not installed)\n");
            uncountedTold = true;
        } else {
            met &= ShowTarget(target);
        }
    }
    std::printf("\n%s\n", met ? "All targets met." : "Some targets MISSED (see above).");
}

} // namespace

int main(int argc, char* argv[]) {
    // The readings whose system calls the bench counts, run under strace.
    if (argc == 4 && std::string(argv[1]) == "--read")
        return ReadOnly(std::atoi(argv[3]), argv[2]);
    if (argc == 5 && std::string(argv[1]) == "--poll")
        return PollOnly(argv[2], std::atoi(argv[4]), argv[3]);
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr,
                     "Usage: reading_bench [LIBRARY]\n"
                     "Times readings through LIBRARY (default %s) beside pyserial and a C poll loop.\n",
                     ACIDCOM2_PATH);
        return 2;
    }
    try {
        Bench(argv[0], argc == 2 ? argv[1] : ACIDCOM2_PATH);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "reading_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
