// SPDX-License-Identifier: MIT
// A simulated PHM210 on a pseudo-terminal. It answers "?RD pH", "?RD mV"
// and "?RD t" (each ended by CR) with reply lines that the driver reads, and
// can misbehave in the ways a real line does. It runs on a thread of its own;
// the test or the program that starts it reads the device path and points the
// driver at it.
#pragma once

#include "acid_base_model.h"

#include <cstdint>
#include <string>

enum class SimFault {
    None,
    Silent,   // reads commands, never answers
    Late,     // answers after SimConfig::lateMs
    NoCr,     // the reply lacks its CR
    Trickle,  // the reply comes one byte every SimConfig::trickleMs
    Noise,    // control bytes, LFs and bytes 128-255 mixed into the reply
    Echo,     // echoes the command line (with its CR) before the reply
    Overlong, // the reply carries text past the 10 characters the driver keeps
    Stale,    // after each reply, a stray line that the next reading must flush
    HangUp,   // hangs up the line on receiving query number hangupAfter + 1
    Flood,    // sends random bytes without end, never a CR, and answers nothing
};

// What a titration titrates (AcidBaseModel): an acid with sodium hydroxide,
// or a base with hydrochloric acid.
enum class SimTitration {
    None,
    StrongAcid, // fully dissociated, such as HCl
    WeakAcid,   // of the pKa values of the model, one per proton
    StrongBase, // sodium hydroxide
    WeakBase,   // the sodium salt of the weak acid of the model's pKa values (carbonate: 6.35,10.33)
};

struct SimConfig {
    double ph = 7.02;    // pH, written "pH %5.2f"
    double mv = -123;    // potential, written "mV  %4d"
    double celsius = 25; // temperature, written "t = %2d C"
    bool drift = false;  // values wander slowly around the ones above
    SimFault fault = SimFault::None;
    int lateMs = 1500;    // delay of SimFault::Late: past the driver's limit
    int trickleMs = 5;    // gap between bytes of SimFault::Trickle
    int hangupAfter = 0;  // queries answered before SimFault::HangUp
    int floodSeed = 1;    // seed of the random bytes of SimFault::Flood
    bool paced = false;   // writes at the speed of a 9600 baud line
    std::string reply;    // when not empty: sent as it is (CR included by the
                          // caller) in place of every computed reply, to every
                          // command line; the fault mode still applies
    std::string linkPath; // when not empty: a symlink to the device, kept
                          // while the simulator runs
    // When not empty: HOST:PORT where the program serves the device over raw TCP too.
    std::string listenAddress;
    // The electrode's time constant in seconds: after each change of its
    // target a reading approaches it exponentially, starting from pH 7.00 and
    // 0 mV; 0: the readings change at once.
    double settleSeconds = 0;
    // The electrode's noise: each reading off by a normal deviate of this many pH
    // (and the mV with it), from a fixed seed, so that a run repeats.
    double noisePh = 0;
    // The electrode's slow drift, in pH per minute from the start (the mV with it).
    double driftPhPerMin = 0;
    SimTitration titration = SimTitration::None; // else the pH is the model's, after the volume titrantFifo gave
    AcidBaseModel model;
    std::string titrantFifo; // when not empty: the control input of a titration (titrant_input.h)
};

struct MeterSim;

// Opens the pseudo-terminal (raw) and starts answering. Like a meter it holds
// no descriptor on the port's side: between readings nobody has the slave
// open, and the simulator waits for the next reader. Returns null and sets
// error to a message when the terminal cannot be made.
MeterSim* StartMeterSim(const SimConfig& config, std::string* error = nullptr);

// Stops answering, removes the link and closes the terminal.
void StopMeterSim(MeterSim* sim);

// Path of the slave side, for instance "/dev/pts/7".
std::string SimDevicePath(const MeterSim* sim);

// Every byte received from the driver so far, in order.
std::string SimReceived(const MeterSim* sim);

// Number of complete command lines received so far.
int SimQueries(const MeterSim* sim);

// What has gone out to the driver: whole lines (each ended by CR) and the
// bytes of the line now going out.
struct SimOutput {
    int lines = 0;
    int bytesOfLine = 0;
};
SimOutput SimSent(const MeterSim* sim);

// Sends bytes to the driver at once, outside any dialogue.
void SimSend(MeterSim* sim, const std::string& bytes);

// Replaces the reply and the fault mode for the queries that follow.
void SimSetReply(MeterSim* sim, const std::string& reply);
void SimSetFault(MeterSim* sim, SimFault fault);
// Replaces the delay of SimFault::Late and the pacing at 9600 baud.
void SimSetTiming(MeterSim* sim, int lateMs, bool paced);

// Runs until SIGINT/SIGTERM, printing the device path (and the link, and the
// socket:// URL of the listener, if any) on stdout first; the body of the
// simulator program.
int RunMeterSimUntilSignal(const SimConfig& config);

// What the meter's replies can show ("pH %5.2f", "mV  %4d", "t = %2d C");
// FormatReply clips a value outside its range.
struct ShownRange {
    double low;
    double high;
};
constexpr ShownRange PhRange{-9.99, 99.99};
constexpr ShownRange MvRange{-999, 9999};
constexpr ShownRange CelsiusRange{-9, 99};

// The reply line (with its CR) for a command line (without CR), or empty when
// the meter does not know the command. Pure: for tests of the reply formats.
std::string FormatReply(const std::string& command, double ph, double mv, double celsius);
