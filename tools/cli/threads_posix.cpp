// SPDX-License-Identifier: MIT
#include "threads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// Builds the worker thread and the monitor on the C++ thread library, and the doorbell on a pipe
// whose unread bytes are its ringing.
struct WorkerThread::State {
    std::thread thread;
};

WorkerThread::WorkerThread(std::function<void()> work) : state_(new State{std::thread(std::move(work))}) {}

WorkerThread::~WorkerThread() { state_->thread.join(); }

struct Monitor::State {
    std::mutex mutex;
    std::condition_variable changed;
};

Monitor::Monitor() : state_(new State) {}
Monitor::~Monitor() = default;

void Monitor::Lock() { state_->mutex.lock(); }
void Monitor::Unlock() { state_->mutex.unlock(); }
void Monitor::NotifyAll() { state_->changed.notify_all(); }

bool Monitor::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    // The lock is the caller's: adopted for the wait, and left held.
    std::unique_lock lock(state_->mutex, std::adopt_lock);
    // A wake without NotifyAll also counts as notified; the overload with done() tests its
    // condition again for that reason.
    const bool notified = state_->changed.wait_until(lock, deadline) == std::cv_status::no_timeout;
    // Lets go of the mutex without unlocking it; the destructor of lock would otherwise open what
    // the caller still holds.
    lock.release();
    return notified;
}

Doorbell::Doorbell() {
    int ends[2];
    // Neither end blocks: Ring returns at once on a full pipe, and the read in Answer fails on an
    // empty one, which ends its loop.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make the pipe of a doorbell");
    heard_ = ends[0];
    rung_ = ends[1];
}

Doorbell::~Doorbell() {
    close(heard_);
    close(rung_);
}

void Doorbell::Ring() {
    // A full pipe rings already.
    [[maybe_unused]] const ssize_t rung = write(rung_, "r", 1);
}

void Doorbell::Answer() {
    char drain[64];
    // Empties the pipe, so that many rings need one answer: 100 rings are read as 64 and 36 bytes.
    while (read(heard_, drain, sizeof drain) > 0) {
    }
}

WaitHandle Doorbell::Handle() const { return heard_; }
