// SPDX-License-Identifier: MIT
// The simulated meter's serve loop: a thread that reads command lines from
// the master side of its pseudo-terminal and answers them as the line's fault
// says; its start and stop, and the program's run until a signal.
#include "errno_text.h"
#include "meter_sim.h"
#include "reply_faults.h"
#include "settling_value.h"
#include "sim_terminal.h"
#include "tcp_listener.h"
#include "thread_stop.h"
#include "titrant_input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numbers>
#include <random>
#include <system_error>
#include <thread>

using Clock = std::chrono::steady_clock;

struct MeterSim {
    mutable std::mutex lock;
    SimConfig config; // reply and fault change under the lock
    std::string received;
    int queries = 0;
    SimOutput sent;  // what went out to the driver so far, under the lock
    int master = -1; // closed by a hang-up; changed only by the thread, under the lock
    // An inotify watch that an open of the slave side makes readable: a meter
    // holds no descriptor on the port, so the master hangs up whenever no
    // reader has the slave open, and waits for the next one on this.
    int slaveOpened = -1;
    std::string devicePath;
    bool linked = false;
    int stopPipe[2] = {-1, -1};
    int hungUp = -1;  // an eventfd that a hang-up makes readable
    int changed = -1; // an eventfd that wakes the thread when the fault changes
    Clock::time_point started;
    std::thread thread;
    // What the electrode shows of pH, mV and °C; changed by the thread alone.
    SettlingValue shown[3] = {SettlingValue(7), SettlingValue(0), SettlingValue(25)};
    int titrant = -1;         // the control input of a titration
    bool titrantMade = false; // the simulator made the FIFO, and removes it
    double titrantMl = 0;     // added so far, under the lock
    std::mt19937 noise{1};    // the electrode's noise; drawn by the thread alone
};

namespace {

constexpr std::size_t CommandLimit = 255;
// How long a write waits for room in the terminal's input queue before it gives up.
constexpr auto WriteRoomWait = std::chrono::seconds(1);
// Bytes of SimFault::Flood offered to the terminal in one write when not paced.
constexpr std::size_t FloodChunk = 256;

struct Drift {
    double amplitude;
    double periodSeconds;
};
constexpr Drift PhDrift{0.05, 240};
constexpr Drift MvDrift{3, 180};
constexpr Drift CelsiusDrift{0.8, 300};

double Drifted(double value, const Drift& drift, double seconds) {
    return value + drift.amplitude * std::sin(2 * std::numbers::pi * seconds / drift.periodSeconds);
}

// Waits until the deadline; false when the simulator is being stopped.
bool WaitUntil(MeterSim* sim, Clock::time_point deadline) {
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        pollfd stop{sim->stopPipe[0], POLLIN, 0};
        if (ppoll(&stop, 1, &timeout, nullptr) > 0)
            return false;
    }
}

// Writes all bytes to the master side; false when the line is gone, the
// terminal's input queue stays full or the simulator is being stopped.
bool WriteAll(MeterSim* sim, std::string_view bytes) {
    auto giveUp = Clock::now() + WriteRoomWait;
    while (!bytes.empty()) {
        ssize_t written;
        {
            std::lock_guard guard(sim->lock);
            if (sim->master < 0)
                return false;
            written = write(sim->master, bytes.data(), bytes.size());
            for (ssize_t i = 0; i < written; ++i) {
                const bool lineEnd = bytes[static_cast<std::size_t>(i)] == '\r';
                sim->sent.lines += lineEnd;
                sim->sent.bytesOfLine = lineEnd ? 0 : sim->sent.bytesOfLine + 1;
            }
        }
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            giveUp = Clock::now() + WriteRoomWait;
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (Clock::now() > giveUp || !WaitUntil(sim, Clock::now() + std::chrono::milliseconds(1))) {
            return false;
        }
    }
    return true;
}

// Sends the bytes one at a time, each `gap` after the one before.
void WriteSpaced(MeterSim* sim, const std::string& bytes, Clock::duration gap) {
    auto next = Clock::now();
    for (const char byte : bytes) {
        if (!WaitUntil(sim, next) || !WriteAll(sim, std::string_view(&byte, 1)))
            return;
        next += gap;
    }
    WaitUntil(sim, next);
}

void HangUp(MeterSim* sim) {
    std::lock_guard guard(sim->lock);
    close(sim->master);
    sim->master = -1;
    const uint64_t one = 1;
    while (write(sim->hungUp, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

double SecondsRunning(const MeterSim* sim) {
    return std::chrono::duration<double>(Clock::now() - sim->started).count();
}

// Points the electrode at what the meter measures now: the values given,
// wandering with drift, or the titration's. Called by the thread alone, or
// before it starts.
void AimElectrode(MeterSim* sim, const SimConfig& config, double seconds) {
    double targets[3] = {config.ph, config.mv, config.celsius};
    if (config.titration != SimTitration::None) {
        AcidBaseModel model = config.model;
        if (config.titration == SimTitration::StrongAcid || config.titration == SimTitration::StrongBase)
            model.pka.clear();
        model.baseSample = config.titration == SimTitration::StrongBase || config.titration == SimTitration::WeakBase;
        std::lock_guard guard(sim->lock);
        targets[0] = ModelPh(model, sim->titrantMl);
        targets[1] = ElectrodeMv(targets[0]);
    } else if (config.drift) {
        targets[0] = Drifted(config.ph, PhDrift, seconds);
        targets[1] = Drifted(config.mv, MvDrift, seconds);
        targets[2] = Drifted(config.celsius, CelsiusDrift, seconds);
    }
    for (int i = 0; i < 3; ++i)
        sim->shown[i].Aim(targets[i], seconds, config.settleSeconds);
}

// How far the electrode is off the solution's pH now: its drift and noise.
double ElectrodeOffPh(MeterSim* sim, const SimConfig& config, double seconds) {
    const double noise = config.noisePh > 0 ? std::normal_distribution<double>(0, config.noisePh)(sim->noise) : 0;
    return config.driftPhPerMin * seconds / 60 + noise;
}

// Answers query number query as config, taken when the query was counted, says.
void Answer(MeterSim* sim, const std::string& command, int query, const SimConfig& config) {
    if (HangsUp(config, query)) {
        HangUp(sim);
        return;
    }
    std::string reply = config.reply;
    if (reply.empty()) {
        const double seconds = SecondsRunning(sim);
        AimElectrode(sim, config, seconds);
        const double off = ElectrodeOffPh(sim, config, seconds);
        reply = FormatReply(command, sim->shown[0].At(seconds) + off, sim->shown[1].At(seconds) + ElectrodeMv(7 + off),
                            sim->shown[2].At(seconds));
    }
    const LineReply line = FaultedReply(command, reply, config);
    if (line.bytes.empty() || (line.wait > Clock::duration::zero() && !WaitUntil(sim, Clock::now() + line.wait)))
        return;
    if (line.gap == Clock::duration::zero())
        WriteAll(sim, line.bytes);
    else
        WriteSpaced(sim, line.bytes, line.gap);
}

// Where the endless output of SimFault::Flood stands.
struct Flood {
    std::mt19937 random;
    std::string drawn;      // bytes drawn that the terminal has not taken yet
    Clock::time_point next; // when the next byte is due on a paced line
};

// Whether the line floods now, and at what speed.
bool Flooding(MeterSim* sim, bool& paced) {
    std::lock_guard guard(sim->lock);
    paced = sim->config.paced;
    return sim->config.fault == SimFault::Flood && sim->master >= 0;
}

// Offers the terminal the next bytes of the flood: one on a paced line, else
// a chunk, of which it takes what fits. Writes nothing once the fault changed.
void WriteFlood(MeterSim* sim, Flood& flood, bool paced) {
    const std::size_t count = paced ? 1 : FloodChunk;
    while (flood.drawn.size() < count)
        flood.drawn += FloodByte(flood.random);
    std::lock_guard guard(sim->lock);
    if (sim->config.fault != SimFault::Flood || sim->master < 0)
        return;
    const ssize_t written = write(sim->master, flood.drawn.data(), count);
    if (written > 0)
        flood.drawn.erase(0, static_cast<std::size_t>(written));
    // Behind time (the terminal was full), a paced line catches up by one byte, not in a burst.
    if (written > 0 && paced)
        flood.next = std::max(flood.next, Clock::now() - ByteTimeAt9600) + ByteTimeAt9600;
}

// Records bytes from the driver and answers each command line they end;
// false when an answer hung up the line.
bool TakeBytes(MeterSim* sim, std::string_view bytes, std::string& command) {
    {
        std::lock_guard guard(sim->lock);
        sim->received.append(bytes);
    }
    for (const char byte : bytes) {
        if (byte == '\r') {
            int query;
            SimConfig config;
            {
                // A query counted is answered as the meter was then: a fault
                // changed by one who saw the count acts from the next query on.
                std::lock_guard guard(sim->lock);
                query = ++sim->queries;
                config = sim->config;
            }
            Answer(sim, command, query, config);
            command.clear();
            std::lock_guard guard(sim->lock);
            if (sim->master < 0)
                return false;
        } else if (byte != '\n' && command.size() < CommandLimit) {
            command += byte;
        }
    }
    return true;
}

// Reads the volumes of titrant that came on the control input.
void TakeTitrant(MeterSim* sim, std::string& pending) {
    char bytes[256];
    const ssize_t count = read(sim->titrant, bytes, sizeof bytes);
    if (count <= 0)
        return;
    std::string problem;
    SimConfig config;
    {
        std::lock_guard guard(sim->lock);
        TakeTitrantBytes(std::string_view(bytes, static_cast<size_t>(count)), pending, sim->titrantMl, problem);
        config = sim->config;
    }
    // The electrode heads for the new pH from the moment the titrant is in.
    AimElectrode(sim, config, SecondsRunning(sim));
    if (!problem.empty())
        std::fprintf(stderr, "%s: titrant input %s: %s\n", program_invocation_short_name, config.titrantFifo.c_str(),
                     problem.c_str());
}

// Takes the events of the slave side's watch; it only ever wakes the thread.
void DrainSlaveOpens(MeterSim* sim) {
    alignas(inotify_event) char events[4096];
    while (read(sim->slaveOpened, events, sizeof events) > 0) {
    }
}

void Serve(MeterSim* sim) {
    std::string command;
    std::string titrantLine;
    bool watching = true;
    // No reader has the slave open: the master reports a hang-up until one
    // opens it, so it is not polled (that would spin) until the watch says so.
    bool unread = false;
    Flood flood;
    {
        std::lock_guard guard(sim->lock);
        flood.random.seed(static_cast<std::mt19937::result_type>(sim->config.floodSeed));
    }
    for (;;) {
        bool paced = false;
        const bool flooding = watching && !unread && Flooding(sim, paced);
        // A flood waits for room in the terminal, and on a paced line for its next byte too.
        const auto early = flooding && paced ? flood.next - Clock::now() : Clock::duration::zero();
        const bool due = flooding && early <= Clock::duration::zero();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(early).count();
        const timespec untilDue{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        pollfd fds[5] = {{watching && !unread ? sim->master : -1, static_cast<short>(POLLIN | (due ? POLLOUT : 0)), 0},
                         {sim->stopPipe[0], POLLIN, 0},
                         {sim->changed, POLLIN, 0},
                         {sim->titrant, POLLIN, 0},
                         {watching && unread ? sim->slaveOpened : -1, POLLIN, 0}};
        if (ppoll(fds, 5, flooding && !due ? &untilDue : nullptr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[2].revents != 0) {
            uint64_t changes = 0;
            while (read(sim->changed, &changes, sizeof changes) < 0 && errno == EINTR) {
            }
        }
        if (fds[3].revents != 0)
            TakeTitrant(sim, titrantLine);
        if (fds[4].revents != 0) {
            // Drained before the master is looked at again: an open after this wakes the next wait.
            DrainSlaveOpens(sim);
            unread = false;
            continue;
        }
        // What a reader wrote before it closed the slave is still read; after it, the wait.
        if ((fds[0].revents & (POLLHUP | POLLIN)) == POLLHUP) {
            unread = true;
            continue;
        }
        if (fds[0].revents & POLLOUT)
            WriteFlood(sim, flood, paced);
        if ((fds[0].revents & ~POLLOUT) == 0)
            continue;
        char bytes[256];
        const ssize_t count = read(sim->master, bytes, sizeof bytes);
        if (count <= 0) {
            // A hang-up shows in the poll first; anything else ends the watch, never a spin.
            if (count == 0 || (errno != EAGAIN && errno != EINTR && errno != EIO))
                watching = false;
            continue;
        }
        watching = TakeBytes(sim, std::string_view(bytes, static_cast<size_t>(count)), command);
    }
}

void Release(MeterSim* sim) {
    if (sim->linked)
        RemoveLink(sim->config.linkPath, sim->devicePath);
    if (sim->titrantMade)
        unlink(sim->config.titrantFifo.c_str());
    for (const int fd :
         {sim->master, sim->slaveOpened, sim->stopPipe[0], sim->stopPipe[1], sim->hungUp, sim->changed, sim->titrant})
        if (fd >= 0)
            close(fd);
    delete sim;
}

} // namespace

MeterSim* StartMeterSim(const SimConfig& config, std::string* error) {
    auto* sim = new MeterSim;
    sim->config = config;
    std::string message;
    bool ready = OpenTerminal(sim->master, sim->slaveOpened, sim->devicePath, message);
    if (ready && pipe2(sim->stopPipe, O_CLOEXEC) != 0) {
        message = SystemError("cannot make a pipe");
        ready = false;
    }
    if (ready && ((sim->hungUp = eventfd(0, EFD_CLOEXEC)) < 0 || (sim->changed = eventfd(0, EFD_CLOEXEC)) < 0)) {
        message = SystemError("cannot make an eventfd");
        ready = false;
    }
    if (ready && !config.linkPath.empty())
        ready = sim->linked = MakeLink(config.linkPath, sim->devicePath, message);
    if (ready && !config.titrantFifo.empty())
        ready = (sim->titrant = OpenTitrantInput(config.titrantFifo, sim->titrantMade, message)) >= 0;
    // The electrode starts at pH 7.00 and 0 mV, as from neutral rinse water, and at the sample's temperature.
    sim->shown[2] = SettlingValue(config.celsius);
    if (!ready) {
        if (error)
            *error = message;
        Release(sim);
        return nullptr;
    }
    sim->started = Clock::now();
    AimElectrode(sim, config, 0);
    try {
        sim->thread = std::thread(Serve, sim);
    } catch (const std::system_error& failure) {
        if (error)
            *error = std::string("cannot start the simulator's thread: ") + failure.what();
        Release(sim);
        return nullptr;
    }
    return sim;
}

void StopMeterSim(MeterSim* sim) {
    if (!sim)
        return;
    StopThread(sim->stopPipe[1], sim->thread);
    Release(sim);
}

std::string SimDevicePath(const MeterSim* sim) { return sim->devicePath; }

std::string SimReceived(const MeterSim* sim) {
    std::lock_guard guard(sim->lock);
    return sim->received;
}

int SimQueries(const MeterSim* sim) {
    std::lock_guard guard(sim->lock);
    return sim->queries;
}

SimOutput SimSent(const MeterSim* sim) {
    std::lock_guard guard(sim->lock);
    return sim->sent;
}

void SimSend(MeterSim* sim, const std::string& bytes) { WriteAll(sim, bytes); }

void SimSetReply(MeterSim* sim, const std::string& reply) {
    std::lock_guard guard(sim->lock);
    sim->config.reply = reply;
}

void SimSetTiming(MeterSim* sim, int lateMs, bool paced) {
    std::lock_guard guard(sim->lock);
    sim->config.lateMs = lateMs;
    sim->config.paced = paced;
}

void SimSetFault(MeterSim* sim, SimFault fault) {
    {
        std::lock_guard guard(sim->lock);
        sim->config.fault = fault;
    }
    // A thread that waits for nothing but input would not start a flood.
    const uint64_t one = 1;
    while (write(sim->changed, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

int RunMeterSimUntilSignal(const SimConfig& config) {
    // Blocked before the thread starts, so that the signals come to the signalfd alone.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGHUP);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &endings, &previous);

    std::string error;
    MeterSim* sim = StartMeterSim(config, &error);
    const int signals = sim ? signalfd(-1, &endings, SFD_CLOEXEC) : -1;
    if (sim && signals < 0)
        error = SystemError("cannot make a signalfd");
    const bool listening = !config.listenAddress.empty();
    TcpListener* listener =
        signals >= 0 && listening ? StartTcpListener(config.listenAddress, sim->devicePath, error) : nullptr;
    if (!sim || signals < 0 || (listening && !listener)) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
        if (signals >= 0)
            close(signals);
        StopMeterSim(sim);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return 1;
    }
    std::printf("%s\n", sim->devicePath.c_str());
    if (!config.linkPath.empty())
        std::printf("%s\n", config.linkPath.c_str());
    if (listener)
        std::printf("%s\n", ListenerUrl(listener).c_str());
    const bool shown = std::fflush(stdout) == 0;
    if (!shown)
        std::fprintf(stderr, "%s: cannot write the device path: %s\n", program_invocation_short_name,
                     std::strerror(errno));
    // A signal ends the run; so does a hang-up, after which no device is left to serve.
    pollfd ends[2] = {{signals, POLLIN, 0}, {sim->hungUp, POLLIN, 0}};
    while (shown && poll(ends, 2, -1) < 0 && errno == EINTR) {
    }
    // Taken from the signalfd, the signal is no longer pending when the mask comes back.
    if (shown && ends[0].revents != 0) {
        signalfd_siginfo taken{};
        while (read(signals, &taken, sizeof taken) < 0 && errno == EINTR) {
        }
    }
    if (shown && ends[1].revents != 0) {
        const int answered = config.hangupAfter;
        std::fprintf(stderr, "%s: hung up after %d %s\n", program_invocation_short_name, answered,
                     answered == 1 ? "query" : "queries");
    }
    close(signals);
    StopTcpListener(listener);
    StopMeterSim(sim);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return shown ? 0 : 1;
}
