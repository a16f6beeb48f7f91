// SPDX-License-Identifier: MIT
#include "live_terminal.h"

#include "print_text.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

namespace {

// Drives a live view on a POSIX terminal: the constructor hooks and blocks the signals and makes
// stdin deliver single keys, Wait turns signals, keys and the doorbell into one event at a time,
// and the destructor undoes the changes. The handler only sets two process-wide flags, which Wait
// reads. In the thread of the view the signals stay blocked except inside ppoll, so none can slip
// in between the look at the flags and the sleep.
volatile std::sig_atomic_t Signalled = 0;
volatile std::sig_atomic_t Resized = 0;

void NoteSignal(int signal) {
    if (signal == SIGWINCH)
        Resized = 1;
    else
        Signalled = 1;
}

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};

constexpr const char* EnterScreen = "\x1b[?1049h\x1b[?25l"; // alternate screen, cursor hidden
constexpr const char* LeaveScreen = "\x1b[?25h\x1b[?1049l";

} // namespace

struct LiveTerminal::State {
    // previous[i] belongs to Signals[i]; constructor and destructor walk both by the same index.
    struct sigaction previous[std::size(Signals)]{};
    sigset_t open{}; // the signal mask of the thread before the view
    termios saved{};
    bool keys = false;     // stdin is a terminal whose modes we changed
    bool keysOpen = false; // and it has not hung up
    bool screen = false;
    bool quit = false;

    void ReadKeys();
};

LiveTerminal::LiveTerminal(bool screen) : state_(new State) {
    State& state = *state_;
    state.screen = screen;
    // Cleared before the handlers go in, so that a signal arriving right after is not lost.
    Signalled = 0;
    Resized = 0;
    sigset_t blocked;
    sigemptyset(&blocked);
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(Signals); ++i) {
        sigaction(Signals[i], nullptr, &state.previous[i]);
        // A signal ignored from outside stays ignored, as SIGHUP is under nohup.
        if (state.previous[i].sa_handler == SIG_IGN)
            continue;
        sigaddset(&blocked, Signals[i]);
        sigaction(Signals[i], &action, nullptr);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &state.open);
    state.keys = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &state.saved) == 0;
    state.keysOpen = state.keys;
    if (state.keys) {
        termios raw = state.saved;
        raw.c_lflag &= ~(ICANON | ECHO); // Ctrl-C still signals
        // With both at 0, read returns at once with whatever has been typed.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    if (state.screen) {
        std::fputs(EnterScreen, stdout);
        std::fflush(stdout);
    }
}

LiveTerminal::~LiveTerminal() {
    State& state = *state_;
    if (state.screen) {
        std::fputs(LeaveScreen, stdout);
        std::fflush(stdout);
    }
    // TCSAFLUSH drops keys not yet read, so that they do not reach the shell afterwards.
    if (state.keys)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &state.saved);
    // Unblocked first, so that a signal still pending reaches our handler, not the default action.
    pthread_sigmask(SIG_SETMASK, &state.open, nullptr);
    for (size_t i = 0; i < std::size(Signals); ++i)
        sigaction(Signals[i], &state.previous[i], nullptr);
}

TerminalEvent LiveTerminal::Wait(const Doorbell& ready) {
    State& state = *state_;
    for (;;) {
        // Neither condition is reset here, so a further Wait returns Quit again. Quit also goes
        // before a pending resize.
        if (state.quit || Signalled)
            return TerminalEvent::Quit;
        if (Resized) {
            Resized = 0;
            return TerminalEvent::Resized;
        }
        // A negative descriptor is left out of the poll.
        pollfd waited[] = {{ready.Handle(), POLLIN, 0}, {state.keysOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        // Swaps in the mask from before the view for this call alone; a signal ends it with EINTR
        // and the loop looks at the flags again.
        if (ppoll(waited, std::size(waited), nullptr, &state.open) <= 0)
            continue; // a signal came
        if (waited[1].revents != 0)
            state.ReadKeys();
        if (!state.quit && waited[0].revents != 0)
            return TerminalEvent::Ready;
    }
}

void LiveTerminal::State::ReadKeys() {
    char typed[32];
    const ssize_t got = read(STDIN_FILENO, typed, sizeof typed);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Called only once ppoll has reported stdin, so 0 bytes mean a hang-up, not a lack of keys.
    // Such a descriptor stays ready, and polling it further would make Wait spin.
    keysOpen = got > 0; // the terminal hung up: no more keys
    // Ctrl-C comes as the byte 3 only where the terminal does not turn it into a signal.
    for (ssize_t i = 0; i < got; ++i)
        quit = quit || typed[i] == 'q' || typed[i] == 'Q' || typed[i] == '\x03';
}

bool LiveTerminal::Show(std::string_view text) { return WriteOutput(text); }

TerminalSize LiveTerminal::Size() const {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return {80, 24};
    return {size.ws_col, size.ws_row};
}
