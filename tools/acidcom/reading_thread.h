// The readings of a live view, taken on a thread of their own so that the
// terminal is served while a reading waits for the meter.
#pragma once

#include "sample.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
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

    // Becomes readable when a sample is ready or the thread has ended.
    int ReadyFd() const;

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
    int pipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Sample> samples_;
    bool stopping_ = false;
    bool ended_ = false;
    std::thread thread_;
};
