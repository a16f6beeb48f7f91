#include "stop_signals.h"

#include <poll.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t StopRequested = 0;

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

StopSignals::StopSignals() {
    StopRequested = 0;
    sigemptyset(&set_);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Signals); ++i) {
        sigaction(Signals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler == SIG_IGN)
            continue;
        sigaddset(&set_, Signals[i]);
        sigaction(Signals[i], &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(Signals); ++i)
        sigaction(Signals[i], &previous_[i], nullptr);
}

bool StopSignals::Requested() const { return StopRequested != 0; }

bool StopSignals::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    // Blocked except while ppoll waits, so that none slips in between the test and the wait.
    sigset_t open;
    sigprocmask(SIG_BLOCK, &set_, &open);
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
