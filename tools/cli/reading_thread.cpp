// SPDX-License-Identifier: MIT
#include "reading_thread.h"

#include "tick_schedule.h"

#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

ReadingThread::ReadingThread(std::vector<Column> columns, long long intervalMs, long long count, SettleWatch watch)
    : columns_(std::move(columns)), interval_(intervalMs), count_(count), watch_(std::move(watch)) {
    // Started last, since Run uses the other members at once.
    thread_.emplace([this] { Run(); });
}

ReadingThread::~ReadingThread() {
    {
        MonitorLock lock(monitor_);
        stopping_ = true;
    }
    monitor_.NotifyAll();
    // Joins the thread while the monitor, the doorbell and the samples that Run uses still exist.
    thread_.reset();
}

const Doorbell& ReadingThread::Ready() const { return ready_; }

std::vector<Sample> ReadingThread::Take() {
    // Answered before the samples are taken: a sample that comes in between rings again, at worst
    // for an empty Take. The other way round, its ring could be lost.
    ready_.Answer();
    MonitorLock lock(monitor_);
    return std::exchange(samples_, {});
}

bool ReadingThread::Done() {
    MonitorLock lock(monitor_);
    return ended_ && samples_.empty();
}

bool ReadingThread::Stop(std::chrono::milliseconds grace) {
    MonitorLock lock(monitor_);
    stopping_ = true;
    monitor_.NotifyAll();
    return monitor_.WaitUntil(Clock::now() + grace, [this] { return ended_; });
}

void ReadingThread::Run() {
    LateReplies replies;
    Clock::time_point tick = Clock::now();
    monitor_.Lock();
    for (long long taken = 1; !stopping_; ++taken) {
        // The lock is open during a reading, so that Take, Done and Stop need not wait for the
        // meter.
        monitor_.Unlock();
        Sample sample = TakeSample(columns_, replies, watch_);
        tick = NextTick(tick, interval_, Clock::now());
        monitor_.Lock();
        samples_.push_back(std::move(sample));
        ready_.Ring();
        // taken starts at 1, so a count_ of 0 is not met and only stopping_ ends the loop.
        if (taken == count_ || monitor_.WaitUntil(tick, [this] { return stopping_; }))
            break;
    }
    ended_ = true;
    monitor_.NotifyAll();
    ready_.Ring();
    monitor_.Unlock();
}
