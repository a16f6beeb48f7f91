// The terminal of a live view. On a terminal: the alternate screen with the
// cursor hidden, and the keys read one by one without echo. SIGINT, SIGTERM
// and SIGHUP end the view rather than the program, so that the terminal is
// always given back as it was; SIGWINCH tells of a new size.
#pragma once

#include <signal.h>
#include <termios.h>

#include <iterator>

// What ended a wait of the view.
enum class TerminalEvent {
    Quit,    // q, Q or Ctrl-C pressed, or one of the signals came
    Resized, // the terminal has a new size
    Ready,   // the descriptor waited on became readable
};

struct TerminalSize {
    int columns;
    int rows;
};

class LiveTerminal {
  public:
    // screen: draw on the alternate screen (stdout is a terminal). The keys
    // are read from stdin when that is a terminal. The signals of the view
    // are blocked on this thread, and on the threads it starts, except while
    // Wait waits: they reach no other thread, and none slips in unnoticed.
    explicit LiveTerminal(bool screen);
    // Gives the screen, the cursor, the terminal modes and the signals back.
    ~LiveTerminal();
    LiveTerminal(const LiveTerminal&) = delete;
    LiveTerminal& operator=(const LiveTerminal&) = delete;

    // Waits for a key, a signal or readyFd, and serves the keys meanwhile;
    // Quit at once when the view was to end already. Resized once per new size.
    TerminalEvent Wait(int readyFd);

    // The size of the terminal of stdout; 80 by 24 when it tells none.
    TerminalSize Size() const;

  private:
    void ReadKeys();

    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
    struct sigaction previous_[std::size(Signals)]{};
    sigset_t open_{}; // the signal mask of the thread before the view
    termios saved_{};
    bool keys_ = false;     // stdin is a terminal whose modes we changed
    bool keysOpen_ = false; // and it has not hung up
    bool screen_ = false;
    bool quit_ = false;
};
