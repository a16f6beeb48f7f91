#include "live_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t Signalled = 0;

void NoteSignal(int) { Signalled = 1; }

constexpr const char* EnterScreen = "\x1b[?1049h\x1b[?25l"; // alternate screen, cursor hidden
constexpr const char* LeaveScreen = "\x1b[?25h\x1b[?1049l";
constexpr int PollSliceMs = 100; // a signal between the check and poll waits no longer

} // namespace

LiveTerminal::LiveTerminal(bool screen) : screen_(screen) {
    Signalled = 0;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(Signals); ++i) {
        sigaction(Signals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN)
            sigaction(Signals[i], &action, nullptr);
    }
    keys_ = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0;
    keysOpen_ = keys_;
    if (keys_) {
        termios raw = saved_;
        raw.c_lflag &= ~(ICANON | ECHO); // Ctrl-C still signals
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    if (screen_) {
        std::fputs(EnterScreen, stdout);
        std::fflush(stdout);
    }
}

LiveTerminal::~LiveTerminal() {
    if (screen_) {
        std::fputs(LeaveScreen, stdout);
        std::fflush(stdout);
    }
    if (keys_)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    for (size_t i = 0; i < std::size(Signals); ++i)
        sigaction(Signals[i], &previous_[i], nullptr);
}

bool LiveTerminal::QuitRequested() const { return quit_ || Signalled; }

bool LiveTerminal::WaitForQuit(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (!QuitRequested()) {
        const long long left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd key{STDIN_FILENO, POLLIN, 0};
        const int timeout = static_cast<int>(std::min<long long>(left, PollSliceMs));
        if (!keysOpen_) {
            poll(nullptr, 0, timeout);
            continue;
        }
        char c = 0;
        if (poll(&key, 1, timeout) <= 0)
            continue;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        keysOpen_ = got != 0; // the terminal hung up: no more keys
        quit_ = got == 1 && (c == 'q' || c == 'Q' || c == '\x03');
    }
    return QuitRequested();
}
