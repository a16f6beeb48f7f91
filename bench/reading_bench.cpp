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
#include "call_counts.h"
#include "companion_figures.h"
#include "device_server.h"
#include "dialogue.h"
#include "driver_library.h"
#include "holder_look_figures.h"
#include "meter_process.h"
#include "poll_dialogue.h"
#include "pyserial_client.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Rounds = 1000;
constexpr int NetworkRounds = 1000;
// pyserial's socket:// close sleeps 300 ms: a few rounds show it.
constexpr int PausedNetworkRounds = 20;
constexpr int PacedRounds = 100;
constexpr int SilentRounds = 5;
// ser2net's readings, 30 ms apart as a host that reads a few channels in
// turn: a server that leaves Nagle on then holds each reply behind our
// delayed acknowledgement. pyserial's RFC 2217 open waits for the
// negotiation, half a second: a few rounds show it.
constexpr int Ser2netRawRounds = 100;
constexpr int Ser2netRfc2217Rounds = 20;
// With ser2net's chardelay on, each reply waits a few character times there.
constexpr int CharDelayRounds = 20;
constexpr int Ser2netGapMs = 30;
// The prompt readings fall into rotations; a ratio is the median of the
// rotations' ratios, shown with their spread.
constexpr int Rotations = 10;
constexpr int LimitMs = 1000;
constexpr double Ph = 7.02;
constexpr const char* PhOption = "7.02";
constexpr const char* Query = "?RD pH\r";
constexpr const char* ReplyLine = "pH  7.02";

// The C loops read one meter, pyserial another: pyserial's line settings
// differ from the loops', and a loop that found them would set the line at
// each reading.
enum Contender { Library, Pyserial, PollLeast, PollLibraryCalls, ContenderCount };
constexpr const char* ContenderNames[ContenderCount] = {"library", "pyserial", "C, 7 calls", "C, lib calls"};
// Over the network only the library and pyserial take part: the C loops speak to terminals.
constexpr int NetworkContenders = PollLeast;

using Series = std::array<std::vector<Dialogue>, ContenderCount>;

// Thrown rather than exiting, so that the simulators and Python are stopped on the way out.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message) { throw Failure(message); }

// Where a client reaches the meter: ser2net's URL when a server mode is
// given, else the simulator's own address (its URL when it listens).
std::string ServedAddress(const char* what, const MeterProcess& process, const ServerMode* mode, DeviceServer& server,
                          bool charDelay) {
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
std::string PyserialAddress(const std::string& address, const ServerMode* mode) {
    return mode && *mode == ServerMode::Rfc2217 ? address + "?ign_set_control" : address;
}

// Whether the library opens the simulator's terminal itself, not a network address.
bool OnTerminal(const std::vector<std::string>& options, const ServerMode* mode) {
    return !mode && std::find(options.begin(), options.end(), "--listen") == options.end();
}

// One simulated meter, ser2net in front of it when a mode is given, and a
// pyserial companion pointed at it. On a terminal the other contenders read
// twins of their own (pyserial one, the C loops another): another program's
// open of the library's device between two of its readings makes its next
// open look for holders, which a meter with one reader never costs.
struct Meter {
    Meter(const char* what, const std::vector<std::string>& options, const std::vector<std::string>& scriptOptions = {},
          const ServerMode* mode = nullptr, bool charDelay = false)
        : name(what), process(ACIDCOM_BENCH_SIM, options),
          address(ServedAddress(what, process, mode, server, charDelay)),
          twin(OnTerminal(options, mode) ? std::make_unique<MeterProcess>(ACIDCOM_BENCH_SIM, options) : nullptr),
          loopTwin(OnTerminal(options, mode) ? std::make_unique<MeterProcess>(ACIDCOM_BENCH_SIM, options) : nullptr),
          rivalAddress(twin ? ServedAddress(what, *twin, nullptr, server, false) : address),
          loopAddress(loopTwin ? ServedAddress(what, *loopTwin, nullptr, server, false) : address),
          python(ACIDCOM_BENCH_PYTHON, ACIDCOM_BENCH_SCRIPT, PyserialAddress(rivalAddress, mode), scriptOptions) {}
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
        const Stopwatch watch;
        const double value = driver.EAD(0);
        watch.Stop(dialogue);
        dialogue.answered = value == Ph;
        break;
    }
    case Pyserial:
        if (!meter.python.Run(ReplyLine, dialogue, error))
            Fail(error);
        break;
    case PollLeast:
    case PollLibraryCalls: {
        const PollKind kind = contender == PollLeast ? PollKind::Least : PollKind::LibraryCalls;
        const Stopwatch watch;
        const bool held = PollDialogue(kind, meter.loopAddress, Query, ReplyLine, LimitMs, dialogue.answered, error);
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

// What a dialogue with the meter must have done, else the bench is measuring a fault.
enum class Expected { Value, WholeWait };

// Rounds in which each of the first contenders holds one dialogue, in an
// order that turns from round to round, each dialogue gapMs after the one
// before. A broken dialogue ends the bench.
Series Measure(const DriverLibrary& driver, Meter& meter, int rounds, Expected expected,
               int contenders = ContenderCount, int gapMs = 0) {
    Series series;
    for (int round = 0; round < rounds; ++round)
        for (int turn = 0; turn < contenders; ++turn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            const auto contender = static_cast<Contender>((round + turn) % contenders);
            const Dialogue dialogue = Hold(contender, driver, meter);
            const std::string which = std::string("reading ") + std::to_string(round + 1) + " by the " +
                                      ContenderNames[contender] + " on the " + meter.name + " meter ";
            if (expected == Expected::Value && !dialogue.answered)
                Fail(which + "gave no value");
            if (expected == Expected::WholeWait && (dialogue.answered || dialogue.wallMs < LimitMs))
                Fail(which + "did not wait out the limit");
            series[contender].push_back(dialogue);
        }
    return series;
}

// A first round for each meter that is not counted: page faults, Python's
// first calls and the library's start-up open are not what is measured.
void WarmUp(const DriverLibrary& driver, Meter& meter, int contenders = ContenderCount) {
    for (int contender = 0; contender < contenders; ++contender)
        Hold(static_cast<Contender>(contender), driver, meter);
}

// NaN for no values.
double Median(std::vector<double> values) {
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Median(const std::vector<Dialogue>& dialogues, double Dialogue::*field, size_t first = 0,
              size_t count = SIZE_MAX) {
    std::vector<double> values;
    for (size_t i = first; i < dialogues.size() && i - first < count; ++i)
        values.push_back(dialogues[i].*field);
    return Median(values);
}

// A ratio of the library's median to another contender's, taken in each
// rotation of the series: the median of the rotations' ratios, and their
// lowest and highest.
struct Ratio {
    double median;
    double lowest;
    double highest;
};

Ratio RotationRatio(const Series& series, Contender other, double Dialogue::*field) {
    const size_t size = series[Library].size() / Rotations;
    std::vector<double> ratios;
    for (int rotation = 0; rotation < Rotations; ++rotation)
        ratios.push_back(Median(series[Library], field, rotation * size, size) /
                         Median(series[other], field, rotation * size, size));
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    return {Median(ratios), *lowest, *highest};
}

struct Row {
    const char* what;
    const char* unit;
    std::array<double, ContenderCount> values;
};

Row MedianRow(const char* what, const char* unit, const Series& series, double Dialogue::*field, double scale) {
    Row row{what, unit, {}};
    for (int contender = 0; contender < ContenderCount; ++contender)
        row.values[contender] = Median(series[contender], field) * scale;
    return row;
}

// How long after the limit the latest of the waits ended.
Row LatenessRow(const char* what, const Series& series) {
    Row row{what, "ms", {}};
    for (int contender = 0; contender < ContenderCount; ++contender) {
        double worst = 0;
        for (const Dialogue& dialogue : series[contender])
            worst = std::max(worst, dialogue.wallMs - LimitMs);
        row.values[contender] = worst;
    }
    return row;
}

// One target: the figure, its bound, and whether it is met.
bool ShowTarget(const char* what, const char* figure, double value, const char* unit, const char* bound, bool met) {
    std::printf("  %-50s %-22s %8.2f %-3s %-8s %s\n", what, figure, value, unit, bound, met ? "ok" : "MISSED");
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
    Meter prompt("prompt", {"--ph", PhOption});
    Meter silent("silent", {"--ph", PhOption, "--fault", "silent"});
    Meter paced("paced", {"--ph", PhOption, "--paced"});
    Meter network("network", {"--ph", PhOption, "--listen", "127.0.0.1:0"}, {"--no-close-pause"});
    Meter pausing("network (pyserial with its close's pause)", {"--ph", PhOption, "--listen", "127.0.0.1:0"});
    const ServerMode raw = ServerMode::Raw;
    const ServerMode rfc2217 = ServerMode::Rfc2217;
    Meter ser2netRaw("ser2net raw", {"--ph", PhOption}, {"--no-close-pause"}, &raw);
    Meter ser2netRfc2217("ser2net RFC 2217", {"--ph", PhOption}, {}, &rfc2217);
    Meter delayedRaw("ser2net raw, chardelay", {"--ph", PhOption}, {"--no-close-pause"}, &raw, true);
    Meter delayedRfc2217("ser2net RFC 2217, chardelay", {"--ph", PhOption}, {}, &rfc2217, true);

    setenv("ACIDCOM_COM2", prompt.process.Device().c_str(), 1);
    DriverLibrary driver;
    std::string error;
    if (!LoadDriverLibrary(libraryPath, driver, error))
        Fail("cannot load " + libraryPath + ": " + error);
    // Not the silent meter: a wait that runs out leaves the port owed a reply.
    for (Meter* meter : {&prompt, &paced})
        WarmUp(driver, *meter);
    Meter* const servers[] = {&network, &pausing, &ser2netRaw, &ser2netRfc2217, &delayedRaw, &delayedRfc2217};
    for (Meter* meter : servers)
        WarmUp(driver, *meter, NetworkContenders);

    std::printf("Readings of channel 0 (pH) against meter-sim in its own process; %u CPUs.\n",
                std::thread::hardware_concurrency());
    std::printf("Rounds: %d prompt, %d paced at 9600 baud, %d silent, %d over raw TCP on loopback (pyserial without "
                "the 300 ms pause of its socket:// close), %d with it, %d through ser2net raw and %d with RFC 2217 "
                "(readings %d ms apart; %d each with ser2net's chardelay on); in each round every contender reads "
                "once.\n\n",
                Rounds, PacedRounds, SilentRounds, NetworkRounds, PausedNetworkRounds, Ser2netRawRounds,
                Ser2netRfc2217Rounds, Ser2netGapMs, CharDelayRounds);
    const Series readings = Measure(driver, prompt, Rounds, Expected::Value);
    const Series pacedReadings = Measure(driver, paced, PacedRounds, Expected::Value);
    const Series netReadings = Measure(driver, network, NetworkRounds, Expected::Value, NetworkContenders);
    const Series pausedReadings = Measure(driver, pausing, PausedNetworkRounds, Expected::Value, NetworkContenders);
    const Series rawServerReadings =
        Measure(driver, ser2netRaw, Ser2netRawRounds, Expected::Value, NetworkContenders, Ser2netGapMs);
    const Series telnetReadings =
        Measure(driver, ser2netRfc2217, Ser2netRfc2217Rounds, Expected::Value, NetworkContenders, Ser2netGapMs);
    const Series delayedRawReadings =
        Measure(driver, delayedRaw, CharDelayRounds, Expected::Value, NetworkContenders, Ser2netGapMs);
    const Series delayedTelnetReadings =
        Measure(driver, delayedRfc2217, CharDelayRounds, Expected::Value, NetworkContenders, Ser2netGapMs);
    // Last: a reading that ran out of time leaves the port owed a reply, and
    // the next one, on whichever meter, drops the first line it receives.
    // The first open of a device looks for its other holders: not what is measured either.
    WarmUp(driver, silent);
    const Series waits = Measure(driver, silent, SilentRounds, Expected::WholeWait);
    // Prompt meters of their own: the silent one's owed reply stays with its device.
    MeterProcess deliverableMeter(ACIDCOM_BENCH_SIM, {"--ph", PhOption});
    MeterProcess companionMeter(ACIDCOM_BENCH_SIM, {"--ph", PhOption});
    setenv("ACIDCOM_COM2", deliverableMeter.Device().c_str(), 1);
    const CompanionFigures companion = MeasureCompanion(driver, deliverableMeter.Device(), companionMeter.Device());
    UnloadDriverLibrary(driver);
    const HolderLookFigures looks = MeasureHolderLook(prompt.process.Device());
    const std::string readArguments = "--read " + libraryPath;
    const CallCount terminalCalls = CountCalls(self, readArguments, prompt.process.Device());
    const CallCount leastCalls = CountCalls(self, "--poll least " + prompt.loopAddress, prompt.loopAddress);
    const CallCount mirrorCalls = CountCalls(self, "--poll library " + prompt.loopAddress, prompt.loopAddress);
    const CallCount rawCalls = CountCalls(self, readArguments, network.address);
    const CallCount telnetCalls = CountCalls(self, readArguments, ser2netRfc2217.address);
    setenv("ACIDCOM_COM2", prompt.process.Device().c_str(), 1);

    const Row wall = MedianRow("reading: wall, median", "us", readings, &Dialogue::wallMs, 1000);
    const Row cpu = MedianRow("reading: CPU, median", "us", readings, &Dialogue::cpuMs, 1000);
    const Row switches = MedianRow("reading: context switches, median", "", readings, &Dialogue::contextSwitches, 1);
    const Row pacedWall = MedianRow("paced reading: wall, median", "ms", pacedReadings, &Dialogue::wallMs, 1);
    const Row pacedCpu = MedianRow("paced reading: CPU, median", "us", pacedReadings, &Dialogue::cpuMs, 1000);
    const Row waitCpu = MedianRow("silent: wait, CPU, median", "ms", waits, &Dialogue::cpuMs, 1);
    const Row waitSwitches = MedianRow("silent: context switches, median", "", waits, &Dialogue::contextSwitches, 1);
    const Row lateness = LatenessRow("silent: line end after 1000 ms, worst", waits);
    const Row netWall = MedianRow("raw TCP reading: wall, median", "us", netReadings, &Dialogue::wallMs, 1000);
    const Row netCpu = MedianRow("raw TCP reading: CPU, median", "us", netReadings, &Dialogue::cpuMs, 1000);
    const Row pausedWall =
        MedianRow("raw TCP, pyserial's close pause: wall, med.", "ms", pausedReadings, &Dialogue::wallMs, 1);
    const Row rawServerWall = MedianRow("ser2net raw: wall, median", "ms", rawServerReadings, &Dialogue::wallMs, 1);
    const Row rawServerCpu = MedianRow("ser2net raw: CPU, median", "us", rawServerReadings, &Dialogue::cpuMs, 1000);
    const Row telnetWall = MedianRow("ser2net RFC 2217: wall, median", "ms", telnetReadings, &Dialogue::wallMs, 1);
    const Row telnetCpu = MedianRow("ser2net RFC 2217: CPU, median", "us", telnetReadings, &Dialogue::cpuMs, 1000);
    const Row delayedRawWall =
        MedianRow("ser2net raw, chardelay: wall, median", "ms", delayedRawReadings, &Dialogue::wallMs, 1);
    const Row delayedTelnetWall =
        MedianRow("ser2net RFC 2217, chardelay: wall, med.", "ms", delayedTelnetReadings, &Dialogue::wallMs, 1);
    std::printf("%-40s %-4s", "", "");
    for (const char* name : ContenderNames)
        std::printf(" %12s", name);
    std::printf("\n");
    for (const Row* row :
         {&wall, &cpu, &switches, &pacedWall, &pacedCpu, &waitCpu, &waitSwitches, &lateness, &netWall, &netCpu,
          &pausedWall, &rawServerWall, &rawServerCpu, &telnetWall, &telnetCpu, &delayedRawWall, &delayedTelnetWall}) {
        std::printf("%-40s %-4s", row->what, row->unit);
        for (const double value : row->values)
            if (std::isnan(value))
                std::printf(" %12s", "-");
            else
                std::printf(" %12.3f", value);
        std::printf("\n");
    }

    const Ratio wallBesideLeast = RotationRatio(readings, PollLeast, &Dialogue::wallMs);
    const Ratio cpuBesideLeast = RotationRatio(readings, PollLeast, &Dialogue::cpuMs);
    const Ratio wallBesideMirror = RotationRatio(readings, PollLibraryCalls, &Dialogue::wallMs);
    const Ratio cpuBesideMirror = RotationRatio(readings, PollLibraryCalls, &Dialogue::cpuMs);
    std::printf("\nThe library over a C loop, in %d rotations of %d readings: median (lowest .. highest)\n", Rotations,
                Rounds / Rotations);
    ShowRatio("wall, over the 7-call loop", wallBesideLeast);
    ShowRatio("CPU, over the 7-call loop", cpuBesideLeast);
    ShowRatio("wall, over the library's calls", wallBesideMirror);
    ShowRatio("CPU, over the library's calls", cpuBesideMirror);

    std::printf("\nSystem calls of one reading (strace -f -c, %s)         calls    sends\n",
                "the mean of 200 readings");
    ShowCount("library, pseudo-terminal", terminalCalls);
    ShowCount("C loop, 7 calls", leastCalls);
    ShowCount("C loop, the library's calls", mirrorCalls);
    ShowCount("library, raw TCP (meter-sim)", rawCalls);
    ShowCount("library, RFC 2217 (ser2net)", telnetCalls);

    const double speedUp = wall.values[Pyserial] / wall.values[Library];
    const double pacedShare = pacedCpu.values[Library] / pacedCpu.values[Pyserial];
    const double silentShare = waitCpu.values[Library] / waitCpu.values[Pyserial];
    const double late = lateness.values[Library];
    const double pyserialLate = lateness.values[Pyserial];
    const double netMs = netWall.values[Library] / 1000;
    const double netSpeedUp = netWall.values[Pyserial] / netWall.values[Library];
    const double pausedSpeedUp = pausedWall.values[Pyserial] / pausedWall.values[Library];
    std::printf("\nThe look for other holders of the device, on this machine's %d processes (%d descriptors "
                "seen): wall %.1f us, CPU %.1f us, median of one look.\n",
                looks.processes, looks.descriptors, looks.lookWallUs, looks.lookCpuUs);

    std::printf("\nA prompt reading through the companion library (acidcom_meter_read) beside the deliverable's "
                "EAD, in turns in this process, each on a meter of its own, %d rounds: median\n", Rounds);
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

    std::printf("\nTargets\n");
    bool met = ShowTarget("reading CPU at most 1.05 x the library's calls", "library / loop, rotations",
                          cpuBesideMirror.median, "x", "<= 1.05", cpuBesideMirror.median <= 1.05);
    met &= ShowTarget("reading CPU at most 1.15 x the 7-call loop's", "library / loop, rotations",
                      cpuBesideLeast.median, "x", "<= 1.15", cpuBesideLeast.median <= 1.15);
    met &= ShowTarget("reading wall at most 1.03 x the 7-call loop's", "library / loop, rotations",
                      wallBesideLeast.median, "x", "<= 1.03", wallBesideLeast.median <= 1.03);
    if (terminalCalls.calls >= 0) {
        met &= ShowTarget("prompt reading: at most 9 system calls", "library, mean", terminalCalls.calls, "", "<= 9",
                          terminalCalls.calls <= 9);
        met &= ShowTarget("raw TCP reading: at most 10 system calls", "library, mean", rawCalls.calls, "", "<= 10",
                          rawCalls.calls <= 10);
        met &= ShowTarget("RFC 2217 reading: at most 12 system calls", "library, mean", telnetCalls.calls, "", "<= 12",
                          telnetCalls.calls <= 12);
        met &= ShowTarget("RFC 2217 reading: at most 3 sends", "library, mean", telnetCalls.sends, "", "<= 3",
                          telnetCalls.sends <= 3);
    } else {
        std::printf("  system calls: not counted (strace is not installed)\n");
    }
    met &= ShowTarget("reading at least 4 x faster than pyserial", "pyserial / library", speedUp, "x", ">= 4",
                      speedUp >= 4);
    met &= ShowTarget("paced reading CPU at most half of pyserial's", "library / pyserial", pacedShare, "x", "<= 0.5",
                      pacedShare <= 0.5);
    met &= ShowTarget("silent wait CPU at most 0.35 x pyserial's", "library / pyserial", silentShare, "x", "<= 0.35",
                      silentShare <= 0.35);
    met &= ShowTarget("silent wait at most 3 context switches", "library, median", waitSwitches.values[Library], "",
                      "<= 3", waitSwitches.values[Library] <= 3);
    met &= ShowTarget("line end at most 1.0 ms after the limit", "library, worst", late, "ms", "<= 1.0", late <= 1.0);
    met &= ShowTarget("line end earlier than pyserial's", "pyserial - library", pyserialLate - late, "ms", "> 0",
                      late < pyserialLate);
    met &= ShowTarget("raw TCP reading within 2 ms", "library, median", netMs, "ms", "<= 2", netMs <= 2);
    met &= ShowTarget("raw TCP reading at least 3 x faster than pyserial", "pyserial / library", pausedSpeedUp, "x",
                      ">= 3", pausedSpeedUp >= 3);
    met &= ShowTarget("the same, pyserial without its close's pause", "pyserial / library", netSpeedUp, "x", ">= 3",
                      netSpeedUp >= 3);
    met &= ShowTarget("RFC 2217 reading through ser2net within 2 ms", "library, median", telnetWall.values[Library],
                      "ms", "<= 2", telnetWall.values[Library] <= 2);
    met &= ShowTarget("companion reading wall at most 1.10 x EAD's", "companion / EAD, rotations",
                      companion.wallRatio, "x", "<= 1.10", companion.wallRatio <= 1.10);
    met &= ShowTarget("companion reading CPU at most 1.25 x EAD's", "companion / EAD, rotations", companion.cpuRatio,
                      "x", "<= 1.25", companion.cpuRatio <= 1.25);
    met &= ShowTarget("64 threads on one device: CPU per reading", "64 threads / one", crowdShare, "x", "<= 2",
                      crowdShare <= 2);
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
