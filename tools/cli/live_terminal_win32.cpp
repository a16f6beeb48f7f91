// SPDX-License-Identifier: MIT
#include "live_terminal.h"

#include "console.h"
#include "print_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

// Set by the console's requests to end: Ctrl-C, Ctrl-Break, the closing of
// the console, the end of the session.
HANDLE EndRequested = nullptr;

// How long the handler of a closing console holds the process, for the view
// to end first; Windows ends it after 5 s anyway.
constexpr DWORD CloseGraceMs = 3000;
// How often a wait looks at the size of the console: not every console tells
// of a new size by an input record.
constexpr DWORD SizeCheckMs = 250;

BOOL WINAPI NoteRequest(DWORD request) {
    SetEvent(EndRequested);
    // The process ends when the handler of these returns.
    if (request == CTRL_CLOSE_EVENT || request == CTRL_LOGOFF_EVENT || request == CTRL_SHUTDOWN_EVENT)
        Sleep(CloseGraceMs);
    return TRUE;
}

// The console behind the C stream, or null when it is no console.
HANDLE ConsoleOf(std::FILE* stream, DWORD& mode) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

} // namespace

struct LiveTerminal::State {
    HANDLE input = nullptr; // the console of stdin, when it is one
    DWORD inputMode = 0;
    bool onScreen = false;  // stdout is led to a screen buffer of the view's own
    HANDLE shown = nullptr; // the screen buffer that the console showed before
    int savedStdout = -1;   // stdout before
    TerminalSize size{};
    bool quit = false;

    void ReadKeys();
    void EnterScreen();
    void LeaveScreen();
};

// The console's alternate screen: a screen buffer of the view's own, shown
// while it lives, with stdout led to it; the one before comes back as it was.
void LiveTerminal::State::EnterScreen() {
    DWORD mode = 0;
    shown = ConsoleOf(stdout, mode);
    const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (shown == nullptr || screen == INVALID_HANDLE_VALUE)
        return;
    // No cursor blinks in the view.
    const CONSOLE_CURSOR_INFO hidden{1, FALSE};
    SetConsoleCursorInfo(screen, &hidden);
    SetConsoleActiveScreenBuffer(screen);
    std::fflush(stdout);
    savedStdout = _dup(_fileno(stdout));
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(screen), _O_TEXT);
    _dup2(fd, _fileno(stdout));
    _close(fd); // and screen with it: stdout holds a handle of its own
    onScreen = true;
}

void LiveTerminal::State::LeaveScreen() {
    std::fflush(stdout);
    SetConsoleActiveScreenBuffer(shown);
    _dup2(savedStdout, _fileno(stdout));
    _close(savedStdout);
}

LiveTerminal::LiveTerminal(bool screen) : state_(new State) {
    State& state = *state_;
    EndRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(NoteRequest, TRUE);
    state.input = ConsoleOf(stdin, state.inputMode);
    // Key by key without echo; Ctrl-C still comes as a request to end.
    if (state.input != nullptr)
        SetConsoleMode(state.input, (state.inputMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                                        ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
    if (screen)
        state.EnterScreen();
    state.size = Size();
}

LiveTerminal::~LiveTerminal() {
    State& state = *state_;
    if (state.onScreen)
        state.LeaveScreen();
    if (state.input != nullptr) {
        FlushConsoleInputBuffer(state.input);
        SetConsoleMode(state.input, state.inputMode);
    }
    SetConsoleCtrlHandler(NoteRequest, FALSE);
    CloseHandle(EndRequested);
    EndRequested = nullptr;
}

TerminalEvent LiveTerminal::Wait(const Doorbell& ready) {
    State& state = *state_;
    for (;;) {
        if (state.quit || WaitForSingleObject(EndRequested, 0) == WAIT_OBJECT_0)
            return TerminalEvent::Quit;
        const TerminalSize size = Size();
        if (size.columns != state.size.columns || size.rows != state.size.rows) {
            state.size = size;
            return TerminalEvent::Resized;
        }
        const HANDLE waited[] = {EndRequested, ready.Handle(), state.input};
        const DWORD count = state.input != nullptr ? 3 : 2;
        const DWORD woke = WaitForMultipleObjects(count, waited, FALSE, SizeCheckMs);
        if (woke == WAIT_OBJECT_0 + 2)
            state.ReadKeys();
        if (!state.quit && woke == WAIT_OBJECT_0 + 1)
            return TerminalEvent::Ready;
    }
}

void LiveTerminal::State::ReadKeys() {
    INPUT_RECORD records[32];
    DWORD got = 0;
    if (!ReadConsoleInputW(input, records, sizeof records / sizeof records[0], &got))
        return;
    for (DWORD i = 0; i < got; ++i) {
        if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown)
            continue;
        const wchar_t key = records[i].Event.KeyEvent.uChar.UnicodeChar;
        quit = quit || key == L'q' || key == L'Q' || key == L'\x03';
    }
}

namespace {

// The row without its escape sequences (ESC [ parameters, then a letter).
std::string WithoutEscapes(std::string_view row) {
    std::string plain;
    for (size_t i = 0; i < row.size(); ++i) {
        if (row[i] != '\x1b') {
            plain += row[i];
            continue;
        }
        i = row.find_first_of("ABCDEFGHJKSTfhlm", i + 1);
        if (i == std::string_view::npos)
            break;
    }
    return plain;
}

// Blanks from the cursor to the end of its row.
void ClearRest(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    GetConsoleScreenBufferInfo(console, &screen);
    DWORD blanked = 0;
    FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(screen.srWindow.Right - screen.dwCursorPosition.X + 1),
                                screen.dwCursorPosition, &blanked);
}

} // namespace

bool LiveTerminal::Show(std::string_view text) {
    if (!state_->onScreen)
        return WriteOutput(text);
    DWORD mode = 0;
    const HANDLE console = ConsoleOf(stdout, mode);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    GetConsoleScreenBufferInfo(console, &screen);
    const SHORT rows = static_cast<SHORT>(screen.srWindow.Bottom - screen.srWindow.Top + 1);
    SHORT row = 0;
    for (size_t start = 0; start <= text.size() && row < rows; ++row) {
        const size_t end = std::min(text.find("\r\n", start), text.size());
        SetConsoleCursorPosition(console, {screen.srWindow.Left, static_cast<SHORT>(screen.srWindow.Top + row)});
        if (!WriteStream(stdout, WithoutEscapes(text.substr(start, end - start))))
            return false;
        ClearRest(console);
        start = end + 2;
    }
    for (; row < rows; ++row) {
        SetConsoleCursorPosition(console, {screen.srWindow.Left, static_cast<SHORT>(screen.srWindow.Top + row)});
        ClearRest(console);
    }
    return true;
}

TerminalSize LiveTerminal::Size() const {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    DWORD mode = 0;
    const HANDLE output = ConsoleOf(stdout, mode);
    if (output == nullptr || !GetConsoleScreenBufferInfo(output, &screen))
        return {80, 24};
    return {screen.srWindow.Right - screen.srWindow.Left + 1, screen.srWindow.Bottom - screen.srWindow.Top + 1};
}
