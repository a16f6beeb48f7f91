// What one dialogue with the meter cost, and the clocks that measure it.
#pragma once

#include <chrono>
#include <ctime>

struct Dialogue {
    double wallMs = 0;     // from just before the port is opened to just after it is closed
    double cpuMs = 0;      // CPU time, user and system, of the thread that held the dialogue
    bool answered = false; // the expected reading came back
};

// Wall and thread CPU time from its construction on.
class Stopwatch {
  public:
    Stopwatch() : wallStart_(std::chrono::steady_clock::now()), cpuStart_(ThreadCpuMs()) {}

    // The times so far, into dialogue.
    void Stop(Dialogue& dialogue) const {
        dialogue.cpuMs = ThreadCpuMs() - cpuStart_;
        dialogue.wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart_).count();
    }

    static double ThreadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

  private:
    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_;
};
