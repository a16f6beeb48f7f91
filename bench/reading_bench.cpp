// Timing of a whole pH reading through the driver library, loaded with
// dlopen as a host loads it, side by side with the same dialogue done with
// pyserial and with a plain C loop that waits in poll(), all against one
// simulated meter in a process of its own; and over raw TCP on loopback,
// the library beside pyserial's socket://, against the simulator's listener. The three take turns in every
// round, so that noise on the machine falls on all of them alike. Prints a
// table and the targets; exits non-zero only when a reading is broken or the
// bench cannot be set up.
//
// Usage: reading_bench [LIBRARY]   (default: the ACIDCOM2.so of this build)
#include "dialogue.h"
#include "driver_library.h"
#include "meter_process.h"
#include "poll_dialogue.h"
#include "pyserial_client.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
constexpr int LimitMs = 1000;
constexpr double Ph = 7.02;
constexpr const char* PhOption = "7.02";
constexpr const char* Query = "?RD pH\r";
constexpr const char* ReplyLine = "pH  7.02";

enum Contender { Library, Pyserial, PollLoop, ContenderCount };
constexpr const char* ContenderNames[ContenderCount] = {"library", "pyserial", "C poll loop"};

using Series = std::array<std::vector<Dialogue>, ContenderCount>;

// Thrown rather than exiting, so that the simulators and Python are stopped on the way out.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message) { throw Failure(message); }

// One simulated meter and a pyserial companion pointed at it (at its URL when it listens).
struct Meter {
    Meter(const char* what, const std::vector<std::string>& options, const std::vector<std::string>& scriptOptions = {})
        : name(what), process(ACIDCOM_BENCH_SIM, options),
          python(ACIDCOM_BENCH_PYTHON, ACIDCOM_BENCH_SCRIPT, process.Address(), scriptOptions) {
        if (!process.Started())
            Fail(std::string("cannot start the ") + what + " simulator: " + process.Error());
    }
    const char* name;
    MeterProcess process;
    PyserialClient python;
};

Dialogue Hold(Contender contender, const DriverLibrary& driver, Meter& meter) {
    Dialogue dialogue;
    std::string error;
    switch (contender) {
    case Library: {
        // The device map is read at every open, so the one library serves each meter in turn.
        setenv("ACIDCOM_COM2", meter.process.Address().c_str(), 1);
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
    case PollLoop:
        if (!PollDialogue(meter.process.Device(), Query, ReplyLine, LimitMs, dialogue, error))
            Fail("C poll loop: " + error);
        break;
    case ContenderCount:
        break;
    }
    return dialogue;
}

// What a dialogue with the meter must have done, else the bench is measuring a fault.
enum class Expected { Value, WholeWait };

// Rounds in which each of the first contenders holds one dialogue, in an
// order that turns from round to round. A broken dialogue ends the bench.
Series Measure(const DriverLibrary& driver, Meter& meter, int rounds, Expected expected,
               int contenders = ContenderCount) {
    Series series;
    for (int round = 0; round < rounds; ++round)
        for (int turn = 0; turn < contenders; ++turn) {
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

// NaN for a contender that did not take part.
double Median(const std::vector<Dialogue>& dialogues, double Dialogue::*field) {
    if (dialogues.empty())
        return std::nan("");
    std::vector<double> values;
    for (const Dialogue& dialogue : dialogues)
        values.push_back(dialogue.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

void Bench(const std::string& libraryPath) {
    Meter prompt("prompt", {"--ph", PhOption});
    Meter silent("silent", {"--ph", PhOption, "--fault", "silent"});
    Meter paced("paced", {"--ph", PhOption, "--paced"});
    Meter network("network", {"--ph", PhOption, "--listen", "127.0.0.1:0"}, {"--no-close-pause"});
    Meter pausing("network (pyserial with its close's pause)", {"--ph", PhOption, "--listen", "127.0.0.1:0"});

    setenv("ACIDCOM_COM2", prompt.process.Device().c_str(), 1);
    DriverLibrary driver;
    std::string error;
    if (!LoadDriverLibrary(libraryPath, driver, error))
        Fail("cannot load " + libraryPath + ": " + error);
    for (Meter* meter : {&prompt, &silent, &paced})
        WarmUp(driver, *meter);
    // The C poll loop speaks to a terminal only.
    constexpr int NetworkContenders = PollLoop;
    for (Meter* meter : {&network, &pausing})
        WarmUp(driver, *meter, NetworkContenders);

    std::printf("Readings of channel 0 (pH) against meter-sim in its own process; %u CPUs.\n",
                std::thread::hardware_concurrency());
    std::printf("Rounds: %d prompt, %d paced at 9600 baud, %d silent, %d over raw TCP on loopback (pyserial without "
                "the 300 ms pause of its socket:// close), %d with it; in each round every contender reads once.\n\n",
                Rounds, PacedRounds, SilentRounds, NetworkRounds, PausedNetworkRounds);
    const Series readings = Measure(driver, prompt, Rounds, Expected::Value);
    const Series pacedReadings = Measure(driver, paced, PacedRounds, Expected::Value);
    const Series waits = Measure(driver, silent, SilentRounds, Expected::WholeWait);
    const Series netReadings = Measure(driver, network, NetworkRounds, Expected::Value, NetworkContenders);
    const Series pausedReadings = Measure(driver, pausing, PausedNetworkRounds, Expected::Value, NetworkContenders);
    UnloadDriverLibrary(driver);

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
    std::printf("%-40s %-4s %12s %12s %12s\n", "", "", ContenderNames[Library], ContenderNames[Pyserial],
                ContenderNames[PollLoop]);
    for (const Row* row : {&wall, &cpu, &switches, &pacedWall, &pacedCpu, &waitCpu, &waitSwitches, &lateness, &netWall,
                           &netCpu, &pausedWall}) {
        std::printf("%-40s %-4s", row->what, row->unit);
        for (const double value : row->values)
            if (std::isnan(value))
                std::printf(" %12s", "-");
            else
                std::printf(" %12.3f", value);
        std::printf("\n");
    }

    const double speedUp = wall.values[Pyserial] / wall.values[Library];
    const double besidePoll = (wall.values[Library] / wall.values[PollLoop] - 1) * 100;
    const double pacedShare = pacedCpu.values[Library] / pacedCpu.values[Pyserial];
    const double silentShare = waitCpu.values[Library] / waitCpu.values[Pyserial];
    const double late = lateness.values[Library];
    const double pyserialLate = lateness.values[Pyserial];
    const double netMs = netWall.values[Library] / 1000;
    const double netSpeedUp = netWall.values[Pyserial] / netWall.values[Library];
    const double pausedSpeedUp = pausedWall.values[Pyserial] / pausedWall.values[Library];
    std::printf("\nTargets\n");
    bool met = ShowTarget("reading at least 4 x faster than pyserial", "pyserial / library", speedUp, "x", ">= 4",
                          speedUp >= 4);
    met &= ShowTarget("reading within 5 % of the C poll loop", "library over poll loop", besidePoll, "%", "<= 5",
                      besidePoll <= 5);
    met &= ShowTarget("paced reading CPU at most half of pyserial's", "library / pyserial", pacedShare, "x", "<= 0.5",
                      pacedShare <= 0.5);
    met &= ShowTarget("silent wait CPU at most half of pyserial's", "library / pyserial", silentShare, "x", "<= 0.5",
                      silentShare <= 0.5);
    met &= ShowTarget("silent wait at most 10 context switches", "library, median", waitSwitches.values[Library], "",
                      "<= 10", waitSwitches.values[Library] <= 10);
    met &= ShowTarget("line end at most 1.2 ms after the limit", "library, worst", late, "ms", "<= 1.2", late <= 1.2);
    met &= ShowTarget("line end earlier than pyserial's", "pyserial - library", pyserialLate - late, "ms", "> 0",
                      late < pyserialLate);
    met &= ShowTarget("raw TCP reading within 2 ms", "library, median", netMs, "ms", "<= 2", netMs <= 2);
    met &= ShowTarget("raw TCP reading at least 3 x faster than pyserial", "pyserial / library", pausedSpeedUp, "x",
                      ">= 3", pausedSpeedUp >= 3);
    met &= ShowTarget("the same, pyserial without its close's pause", "pyserial / library", netSpeedUp, "x", ">= 3",
                      netSpeedUp >= 3);
    std::printf("\n%s\n", met ? "All targets met." : "Some targets MISSED (see above).");
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr,
                     "Usage: reading_bench [LIBRARY]\n"
                     "Times readings through LIBRARY (default %s) beside pyserial and a C poll loop.\n",
                     ACIDCOM2_PATH);
        return 2;
    }
    try {
        Bench(argc == 2 ? argv[1] : ACIDCOM2_PATH);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "reading_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
