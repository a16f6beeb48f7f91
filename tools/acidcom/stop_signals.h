// The end of a log by Ctrl-C: SIGINT or SIGTERM (on Windows Ctrl-C,
// Ctrl-Break or the closing of the console) lets the reading in progress and
// its row finish; a second one ends the program at once.
#pragma once

#include <chrono>
#include <memory>

class StopSignals {
  public:
    // Takes the requests to end while it lives. Signals that the program was
    // started to ignore stay ignored.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True once a request to end came.
    bool Requested() const;

    // Waits until the deadline; true when a request to end came first, or earlier.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

  private:
    struct Saved; // the platform's handlers before
    std::unique_ptr<Saved> saved_;
};
