/*
 * Runs the readings of a live view on a worker thread and hands them over through a vector guarded
 * by one mutex. Run takes a sample without the lock, queues it, writes a byte to the pipe and
 * sleeps until the next tick; the owner polls ReadyFd, then calls Take and Done. The same
 * condition variable carries the request to stop one way and the end of the thread the other.
 */
#include "reading_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The first tick after the one just read that is not yet past.
Clock::time_point NextTick(Clock::time_point tick, std::chrono::milliseconds interval, Clock::time_point now) {
    tick += interval;
    // With a tick at 5000 ms, an interval of 1000 and now at 7300, the sum gives 6000, which is
    // past; (1300 / 1000 + 1) more intervals give 8000.
    if (tick < now)
        tick += interval * ((now - tick) / interval + 1);
    return tick;
}

} // namespace

ReadingThread::ReadingThread(std::vector<Column> columns, long long intervalMs, long long count, SettleWatch watch)
    : columns_(std::move(columns)), interval_(intervalMs), count_(count), watch_(std::move(watch)) {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make the pipe of the readings");
    thread_ = std::thread(&ReadingThread::Run, this);
}

ReadingThread::~ReadingThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    close(pipe_[0]);
    close(pipe_[1]);
}

int ReadingThread::ReadyFd() const { return pipe_[0]; }

std::vector<Sample> ReadingThread::Take() {
    char drain[64];
    // Drained before the samples are taken: a sample queued in between costs one needless wake-up,
    // while the other order could swallow its byte and leave it waiting unseen.
    while (read(pipe_[0], drain, sizeof drain) > 0) {
    }
    std::lock_guard lock(mutex_);
    return std::exchange(samples_, {});
}

bool ReadingThread::Done() {
    std::lock_guard lock(mutex_);
    return ended_ && samples_.empty();
}

bool ReadingThread::Stop(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, grace, [this] { return ended_; });
}

void ReadingThread::Run() {
    LateReplies replies;
    Clock::time_point tick = Clock::now();
    std::unique_lock lock(mutex_);
    for (long long taken = 1; !stopping_; ++taken) {
        lock.unlock();
        Sample sample = TakeSample(columns_, replies, watch_);
        DropLateValues(sample);
        tick = NextTick(tick, interval_, Clock::now());
        lock.lock();
        samples_.push_back(std::move(sample));
        // A full pipe already wakes the view.
        [[maybe_unused]] const ssize_t woke = write(pipe_[1], "s", 1);
        // taken starts at 1, so a count of 0 never matches.
        if (taken == count_ || changed_.wait_until(lock, tick, [this] { return stopping_; }))
            break;
    }
    ended_ = true;
    changed_.notify_all();
    [[maybe_unused]] const ssize_t woke = write(pipe_[1], "e", 1);
}
