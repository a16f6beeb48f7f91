// SPDX-License-Identifier: MIT
// The readings of a live view, taken on a thread of their own so that the
// terminal is served while a reading waits for the meter.
#pragma once

#include "sample.h"
#include "threads.h"

#include <chrono>
#include <optional>
#include <vector>

class ReadingThread {
  public:
    // Starts reading the columns at once, then at every tick of intervalMs,
    // count samples in all (0: until stopped). A tick that passes while a
    // reading runs is skipped, not made up. watch: as for TakeSample. Call
    // with the signals of the view blocked: the thread keeps them blocked, so
    // that they reach the thread that waits for them.
    ReadingThread(std::vector<Column> columns, long long intervalMs, long long count, SettleWatch watch);
    // Waits for the reading in progress to end.
    ~ReadingThread();
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;

    // Rings when a sample is ready or the thread has ended.
    const Doorbell& Ready() const;

    // The samples taken since the last call, oldest first; never waits.
    std::vector<Sample> Take();

    // True once the count is reached and every sample was taken.
    bool Done();

    // Asks the thread to take no more readings and waits up to grace for it
    // to end. False when a reading is still in progress: the driver's and
    // the companion library's readings cannot be broken off.
    bool Stop(std::chrono::milliseconds grace);

  private:
    void Run();

    const std::vector<Column> columns_;
    const std::chrono::milliseconds interval_;
    const long long count_;
    const SettleWatch watch_;
    Doorbell ready_;
    Monitor monitor_;
    std::vector<Sample> samples_;
    bool stopping_ = false;
    bool ended_ = false;
    std::optional<WorkerThread> thread_;
};
