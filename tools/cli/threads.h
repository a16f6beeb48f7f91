// SPDX-License-Identifier: MIT
// A thread of its own, a lock with the condition of what it guards, and a
// doorbell that a wait on the terminal hears: over std::thread and a pipe on
// POSIX, over Win32's threads, locks and events on Windows, whose compilers
// (the win32 thread model of mingw-w64) have no std::thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class WorkerThread {
  public:
    // Starts work on a thread of its own. Throws std::system_error when the
    // thread cannot be made.
    explicit WorkerThread(std::function<void()> work);
    // Waits for work to end.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

class Monitor {
  public:
    Monitor();
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void Lock();
    void Unlock();
    void NotifyAll();

    // With the lock held: gives it up until NotifyAll or the deadline, then
    // takes it again. False when the deadline came.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);

    // The same until done() holds (true) or the deadline came with done()
    // still false (false).
    template <typename Done> bool WaitUntil(std::chrono::steady_clock::time_point deadline, Done done) {
        while (!done()) {
            if (!WaitUntil(deadline))
                return done();
        }
        return true;
    }

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Holds the lock of a monitor while it lives.
class MonitorLock {
  public:
    explicit MonitorLock(Monitor& monitor) : monitor_(monitor) { monitor_.Lock(); }
    ~MonitorLock() { monitor_.Unlock(); }
    MonitorLock(const MonitorLock&) = delete;
    MonitorLock& operator=(const MonitorLock&) = delete;

  private:
    Monitor& monitor_;
};

#ifdef _WIN32
using WaitHandle = void*; // an event's HANDLE, signalled while rung
#else
using WaitHandle = int; // the read end of a pipe, readable while rung
#endif

class Doorbell {
  public:
    // Throws std::system_error when the system gives no pipe or event.
    Doorbell();
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    // Rings until Answer; never waits. Safe from any thread.
    void Ring();
    // Stops the ringing, of one ring or of many.
    void Answer();
    // What a wait of the platform waits on: poll, or WaitForMultipleObjects.
    WaitHandle Handle() const;

  private:
    WaitHandle heard_; // what a wait waits on
    WaitHandle rung_;  // what Ring signals: the write end of the pipe, or the same event
};
