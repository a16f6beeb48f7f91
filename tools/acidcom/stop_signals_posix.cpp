#include "stop_signals.h"

#include <poll.h>
#include <signal.h>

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
