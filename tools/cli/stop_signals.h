// SPDX-License-Identifier: MIT
// The end of a log or a titration by Ctrl-C: SIGINT or SIGTERM (on Windows
// Ctrl-C, Ctrl-Break or the closing of the console) lets the reading in
// progress and its row finish; a second one ends the program at once.
#pragma once

#include <chrono>
#include <memory>
#include <string>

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

    enum class Input { Line, End, Stopped };

    // The next line of standard input into line, without its line end (a
    // last line without one is given before End): waits until it comes, the
    // input ends or a request to end comes, whichever is first; a request
    // that came earlier ends it at once. Read only standard input through
    // it: it keeps what it read past the line. On Windows a console's read
    // ends at Ctrl-C; a pipe's ends at its next line.
    Input ReadLine(std::string& line) const;

  private:
    struct Saved; // the platform's handlers before
    std::unique_ptr<Saved> saved_;
};
