/*
 * Holds a terminal in the state a live view needs for the life of one object, and waits there for
 * keys, signals or a readable descriptor. The constructor saves handlers, signal mask and terminal
 * modes before it changes them, and the destructor puts them back. The signal handler does no more
 * than set a flag; Wait turns flags and keys into events. The flags belong to the process, not to
 * the object, so two objects at once would disturb each other.
 */
#include "live_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t Signalled = 0;
volatile std::sig_atomic_t Resized = 0;

void NoteSignal(int signal) {
    if (signal == SIGWINCH)
        Resized = 1;
    else
        Signalled = 1;
}

constexpr const char* EnterScreen = "\x1b[?1049h\x1b[?25l"; // alternate screen, cursor hidden
constexpr const char* LeaveScreen = "\x1b[?25h\x1b[?1049l";

} // namespace

LiveTerminal::LiveTerminal(bool screen) : screen_(screen) {
    Signalled = 0;
    Resized = 0;
    sigset_t blocked;
    sigemptyset(&blocked);
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(Signals); ++i) {
        sigaction(Signals[i], nullptr, &previous_[i]);
        // A signal that was ignored before, as SIGHUP is under nohup, stays ignored: it gets no
        // handler and is not blocked.
        if (previous_[i].sa_handler == SIG_IGN)
            continue;
        sigaddset(&blocked, Signals[i]);
        sigaction(Signals[i], &action, nullptr);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &open_);
    keys_ = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0;
    keysOpen_ = keys_;
    if (keys_) {
        termios raw = saved_;
        raw.c_lflag &= ~(ICANON | ECHO); // Ctrl-C still signals
        // With VMIN and VTIME at 0, read returns at once with what is there, so ReadKeys cannot
        // hold up the view.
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
    // Unblocked first, so that a signal still pending reaches our handler, not the default action.
    pthread_sigmask(SIG_SETMASK, &open_, nullptr);
    for (size_t i = 0; i < std::size(Signals); ++i)
        sigaction(Signals[i], &previous_[i], nullptr);
}

TerminalEvent LiveTerminal::Wait(int readyFd) {
    for (;;) {
        if (quit_ || Signalled)
            return TerminalEvent::Quit;
        if (Resized) {
            Resized = 0;
            return TerminalEvent::Resized;
        }
        // A negative descriptor is left out of the poll.
        pollfd waited[] = {{readyFd, POLLIN, 0}, {keysOpen_ ? STDIN_FILENO : -1, POLLIN, 0}};
        // The mask is opened and the sleep begun in one step. A signal that comes after the checks
        // above stays pending until then and interrupts the call, so it is not slept through.
        if (ppoll(waited, std::size(waited), nullptr, &open_) <= 0)
            continue; // a signal came
        if (waited[1].revents != 0)
            ReadKeys();
        if (!quit_ && waited[0].revents != 0)
            return TerminalEvent::Ready;
    }
}

void LiveTerminal::ReadKeys() {
    char keys[32];
    const ssize_t got = read(STDIN_FILENO, keys, sizeof keys);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Without this, a terminal that hung up would wake the poll again and again.
    keysOpen_ = got > 0; // the terminal hung up: no more keys
    for (ssize_t i = 0; i < got; ++i)
        quit_ = quit_ || keys[i] == 'q' || keys[i] == 'Q' || keys[i] == '\x03';
}

TerminalSize LiveTerminal::Size() const {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return {80, 24};
    return {size.ws_col, size.ws_row};
}
