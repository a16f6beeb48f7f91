#include "live_terminal.h"

#include <windows.h>

#include <cstdio>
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
    HANDLE output = nullptr; // the console of stdout, when the view draws on it
    DWORD outputMode = 0;
    TerminalSize size{};
    bool quit = false;

    void ReadKeys();
};

LiveTerminal::LiveTerminal(bool screen) : state_(new State) {
    State& state = *state_;
    EndRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(NoteRequest, TRUE);
    state.input = ConsoleOf(stdin, state.inputMode);
    // Key by key without echo; Ctrl-C still comes as a request to end.
    if (state.input != nullptr)
        SetConsoleMode(state.input, (state.inputMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                                        ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
    state.output = screen ? ConsoleOf(stdout, state.outputMode) : nullptr;
    // The escape sequences of the view are the console's to act on.
    if (state.output != nullptr)
        SetConsoleMode(state.output, state.outputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    state.size = Size();
    if (screen) {
        std::fputs(EnterScreen, stdout);
        std::fflush(stdout);
    }
}

LiveTerminal::~LiveTerminal() {
    State& state = *state_;
    if (state.output != nullptr) {
        std::fputs(LeaveScreen, stdout);
        std::fflush(stdout);
        SetConsoleMode(state.output, state.outputMode);
    }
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

TerminalSize LiveTerminal::Size() const {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    DWORD mode = 0;
    const HANDLE output = ConsoleOf(stdout, mode);
    if (output == nullptr || !GetConsoleScreenBufferInfo(output, &screen))
        return {80, 24};
    return {screen.srWindow.Right - screen.srWindow.Left + 1, screen.srWindow.Bottom - screen.srWindow.Top + 1};
}
