// SPDX-License-Identifier: MIT
#include "threads.h"

#include <windows.h>

#include <process.h>

#include <system_error>

namespace {

// Builds the worker thread, the monitor and the doorbell on Win32 threads, slim locks with
// condition variables, and events. RunWork is the entry point that calls the std::function kept in
// the thread's State.
unsigned __stdcall RunWork(void* work) {
    (*static_cast<std::function<void()>*>(work))();
    return 0;
}

// Whole milliseconds until the deadline, rounded up so that a wait never
// ends before it.
DWORD MsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    // A deadline that has passed gives 0, a wait that only looks and returns.
    if (left <= left.zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // INFINITE would mean a wait without end, so longer times are cut to one millisecond less,
    // about 49.7 days.
    return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

} // namespace

struct WorkerThread::State {
    std::function<void()> work;
    HANDLE thread = nullptr;
};

// The work moves into State first, since the thread gets its address and needs it there until the
// destructor has waited.
WorkerThread::WorkerThread(std::function<void()> work) : state_(new State{std::move(work)}) {
    // _beginthreadex rather than CreateThread: the thread uses the C library.
    state_->thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunWork, &state_->work, 0, nullptr));
    if (state_->thread == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot start a thread");
}

WorkerThread::~WorkerThread() {
    WaitForSingleObject(state_->thread, INFINITE);
    CloseHandle(state_->thread);
}

struct Monitor::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

Monitor::Monitor() : state_(new State) {}
Monitor::~Monitor() = default;

void Monitor::Lock() { AcquireSRWLockExclusive(&state_->lock); }
void Monitor::Unlock() { ReleaseSRWLockExclusive(&state_->lock); }
void Monitor::NotifyAll() { WakeAllConditionVariable(&state_->changed); }

bool Monitor::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    // The 0 says that the lock is held exclusively, as Lock takes it. A wake without NotifyAll
    // also gives true.
    return SleepConditionVariableSRW(&state_->changed, &state_->lock, MsUntil(deadline), 0) != 0;
}

// A manual-reset event, at first not signalled: it stays signalled through any number of waits
// until Answer resets it.
Doorbell::Doorbell() : heard_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), rung_(heard_) {
    if (heard_ == nullptr)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "cannot make an event");
}

// Closed once, as both members hold the same handle.
Doorbell::~Doorbell() { CloseHandle(heard_); }

void Doorbell::Ring() { SetEvent(rung_); }
void Doorbell::Answer() { ResetEvent(heard_); }
WaitHandle Doorbell::Handle() const { return heard_; }
