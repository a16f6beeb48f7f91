// SPDX-License-Identifier: MIT
#include "stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

volatile std::sig_atomic_t StopRequested = 0;

constexpr int Signals[] = {SIGINT, SIGTERM};

// The first SIGINT or SIGTERM asks the log to end; the default action comes
// back for the second, which ends the program at once.
void RequestStop(int) {
    StopRequested = 1;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGINT, &fallback, nullptr);
    sigaction(SIGTERM, &fallback, nullptr);
}

} // namespace

struct StopSignals::Saved {
    sigset_t set{};
    struct sigaction previous[std::size(Signals)]{};
};

StopSignals::StopSignals() : saved_(new Saved) {
    StopRequested = 0;
    sigemptyset(&saved_->set);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Signals); ++i) {
        sigaction(Signals[i], nullptr, &saved_->previous[i]);
        if (saved_->previous[i].sa_handler == SIG_IGN)
            continue;
        sigaddset(&saved_->set, Signals[i]);
        sigaction(Signals[i], &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(Signals); ++i)
        sigaction(Signals[i], &saved_->previous[i], nullptr);
}

bool StopSignals::Requested() const { return StopRequested != 0; }

bool StopSignals::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    // Blocked except while ppoll waits, so that none slips in between the test and the wait.
    sigset_t open;
    sigprocmask(SIG_BLOCK, &saved_->set, &open);
    while (!Requested()) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (ns <= 0)
            break;
        const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        ppoll(nullptr, 0, &wait, &open);
    }
    sigprocmask(SIG_SETMASK, &open, nullptr);
    return Requested();
}

StopSignals::Input StopSignals::ReadLine(std::string& line) const {
    // What came after the last line given: the input is read in chunks, never blocking outside ppoll.
    static std::string pending;
    sigset_t open;
    sigprocmask(SIG_BLOCK, &saved_->set, &open);
    Input end = Input::Line;
    for (;;) {
        if (Requested()) {
            end = Input::Stopped;
            break;
        }
        const size_t newline = pending.find('\n');
        if (newline != std::string::npos) {
            line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            break;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (ppoll(&input, 1, nullptr, &open) < 0)
            continue; // a signal: the request, or another one
        char chunk[4096];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got > 0) {
            pending.append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            end = pending.empty() ? Input::End : Input::Line;
            line = pending;
            pending.clear();
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &open, nullptr);
    return end;
}
