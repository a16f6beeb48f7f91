// SPDX-License-Identifier: MIT
// What one dialogue with the meter cost, and the clocks that measure it.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <ctime>

struct Dialogue {
    double wallMs = 0;          // from just before the port is opened to just after it is closed
    double cpuMs = 0;           // CPU time, user and system, of the thread that held the dialogue
    double contextSwitches = 0; // times that thread left the CPU, by its own wait or taken off
    bool answered = false;      // the expected reading came back
};

// Wall time, thread CPU time and thread context switches from its construction on.
class Stopwatch {
  public:
    Stopwatch() : wallStart_(std::chrono::steady_clock::now()), cpuStart_(ThreadCpuMs()), switchStart_(Switches()) {}

    // The figures so far, into dialogue.
    void Stop(Dialogue& dialogue) const {
        dialogue.contextSwitches = static_cast<double>(Switches() - switchStart_);
        dialogue.cpuMs = ThreadCpuMs() - cpuStart_;
        dialogue.wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart_).count();
    }

  private:
    static double ThreadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    // Voluntary (a wait in the kernel) and involuntary (preempted) switches of this thread.
    static long Switches() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw + usage.ru_nivcsw;
    }

    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_;
    long switchStart_;
};
