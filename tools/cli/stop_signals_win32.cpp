// SPDX-License-Identifier: MIT
#include "stop_signals.h"

#include <windows.h>

#include <iostream>

namespace {

// Set by the first request to end; the handlers of each StopSignals alive
// share it, as the POSIX ones share their flag.
HANDLE StopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// How long the handler of a closing console holds the process, for the row
// in progress to be written; Windows ends it after 5 s anyway.
constexpr DWORD CloseGraceMs = 3000;

// How long after a console read ended without a line the request that ended
// it may take to be told: the handler runs on a thread of its own.
constexpr DWORD HandlerLagMs = 200;

bool Stopping() { return WaitForSingleObject(StopRequested, 0) == WAIT_OBJECT_0; }

// The first request asks the log to end; the second goes on to the handler
// before, in the end the system's, which ends the program at once.
BOOL WINAPI RequestStop(DWORD request) {
    if (Stopping())
        return FALSE;
    SetEvent(StopRequested);
    // The process ends when the handler of these returns.
    if (request == CTRL_CLOSE_EVENT || request == CTRL_LOGOFF_EVENT || request == CTRL_SHUTDOWN_EVENT)
        Sleep(CloseGraceMs);
    return TRUE;
}

} // namespace

struct StopSignals::Saved {
    bool taken = false; // whether our handler is in the console's list
};

StopSignals::StopSignals() : saved_(new Saved) {
    ResetEvent(StopRequested);
    // A program started to ignore Ctrl-C (start /b) is not told of it: Windows keeps that for us.
    saved_->taken = SetConsoleCtrlHandler(RequestStop, TRUE) != 0;
}

StopSignals::~StopSignals() {
    if (saved_->taken)
        SetConsoleCtrlHandler(RequestStop, FALSE);
}

bool StopSignals::Requested() const { return Stopping(); }

bool StopSignals::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    while (!Requested()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        WaitForSingleObject(StopRequested, static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1)));
    }
    return Requested();
}

StopSignals::Input StopSignals::ReadLine(std::string& line) const {
    if (Requested())
        return Input::Stopped;
    // Ctrl-C ends a console's read as the end of the input would.
    if (!std::getline(std::cin, line))
        return WaitForSingleObject(StopRequested, HandlerLagMs) == WAIT_OBJECT_0 ? Input::Stopped : Input::End;
    return Requested() ? Input::Stopped : Input::Line;
}
