// The end of a log by Ctrl-C: SIGINT or SIGTERM lets the reading in progress
// and its row finish; a second one ends the program at once.
#pragma once

#include <signal.h>

#include <chrono>
#include <iterator>

class StopSignals {
  public:
    // Takes SIGINT and SIGTERM while it lives. Signals that the program was
    // started to ignore stay ignored.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True once a stop signal came.
    bool Requested() const;

    // Waits until the deadline; true when a stop signal came first, or earlier.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

  private:
    static constexpr int Signals[] = {SIGINT, SIGTERM};
    sigset_t set_{};
    struct sigaction previous_[std::size(Signals)]{};
};
