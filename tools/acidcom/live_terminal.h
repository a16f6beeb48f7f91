// The terminal of a live view. On a terminal: the alternate screen with the
// cursor hidden, and the keys read one by one without echo. SIGINT, SIGTERM
// and SIGHUP end the view rather than the program, so that the terminal is
// always given back as it was.
#pragma once

#include <signal.h>
#include <termios.h>

#include <chrono>
#include <iterator>

class LiveTerminal {
  public:
    // screen: draw on the alternate screen (stdout is a terminal). The keys
    // are read from stdin when that is a terminal.
    explicit LiveTerminal(bool screen);
    // Gives the screen, the cursor, the terminal modes and the signals back.
    ~LiveTerminal();
    LiveTerminal(const LiveTerminal&) = delete;
    LiveTerminal& operator=(const LiveTerminal&) = delete;

    // Waits until the deadline; true as soon as the view is to end: q, Q or
    // Ctrl-C pressed, or one of the signals came (also before the call).
    bool WaitForQuit(std::chrono::steady_clock::time_point deadline);

    // True once the view is to end.
    bool QuitRequested() const;

  private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(Signals)]{};
    termios saved_{};
    bool keys_ = false;     // stdin is a terminal whose modes we changed
    bool keysOpen_ = false; // and it has not hung up
    bool screen_ = false;
    bool quit_ = false;
};
