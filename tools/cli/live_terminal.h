// SPDX-License-Identifier: MIT
// The terminal of a live view. On a terminal: the alternate screen with the
// cursor hidden, and the keys read one by one without echo. The requests to
// end (SIGINT, SIGTERM and SIGHUP; on Windows Ctrl-C, Ctrl-Break and the
// closing of the console) end the view rather than the program, so that the
// terminal is always given back as it was; a new size is told.
#pragma once

#include "threads.h"

#include <memory>
#include <string_view>

// What ended a wait of the view.
enum class TerminalEvent {
    Quit,    // q, Q or Ctrl-C pressed, or a request to end came
    Resized, // the terminal has a new size
    Ready,   // the doorbell waited on rang
};

struct TerminalSize {
    int columns;
    int rows;
};

class LiveTerminal {
  public:
    // screen: draw on the alternate screen (stdout is a terminal). The keys
    // are read from stdin when that is a terminal. On POSIX the signals of
    // the view are blocked on this thread, and on the threads it starts,
    // except while Wait waits: they reach no other thread, and none slips in
    // unnoticed.
    explicit LiveTerminal(bool screen);
    // Gives the screen, the cursor, the terminal modes and the signals back.
    ~LiveTerminal();
    LiveTerminal(const LiveTerminal&) = delete;
    LiveTerminal& operator=(const LiveTerminal&) = delete;

    // Waits for a key, a request to end or the doorbell, and serves the keys
    // meanwhile; Quit at once when the view was to end already. Resized once
    // per new size.
    TerminalEvent Wait(const Doorbell& ready);

    // Writes text to stdout: a plain line, or a frame on the screen (rows
    // after "\x1b[H", each cleared to its end, joined by "\r\n"). On Windows
    // the frame's rows go through the console's own calls, its escape
    // sequences left out: consoles before Windows 10, and Wine's, act on none.
    // False when the text could not be written.
    bool Show(std::string_view text);

    // The size of the terminal of stdout; 80 by 24 when it tells none.
    TerminalSize Size() const;

  private:
    struct State; // the platform's: the modes and handlers to give back
    std::unique_ptr<State> state_;
};
