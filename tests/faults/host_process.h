// SPDX-License-Identifier: MIT
// A host process of its own (port_reader) that loads the deliverable and
// reads on command, for the tests in which another process meets the port.
#pragma once

#include "child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

struct Reading {
    double value;
    double ms;
};

// A host process of its own that loads the deliverable and reads on command.
class Host {
  public:
    explicit Host(const std::string& library) {
        std::string error;
        EXPECT_TRUE(StartChild({PORT_READER_PATH, library}, child_, error)) << error;
    }
    ~Host() { EndChild(child_, 0); }

    // Whether the process ends by itself within the limit; one that does not
    // is killed.
    bool EndsWithin(std::chrono::milliseconds limit) {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(child_.pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                EndChild(child_, SIGKILL);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child_.pid = -1;
        EndChild(child_, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void Send(const std::string& command) { EXPECT_TRUE(SendLine(child_, command)) << command; }

    std::string Answer() {
        std::string line;
        EXPECT_TRUE(ReceiveLine(child_, line, std::chrono::seconds(5))) << "no answer from the host process";
        return line;
    }

    Reading NextReading() {
        const std::string line = Answer();
        Reading reading{0, 0};
        EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf", &reading.value, &reading.ms), 2) << line;
        return reading;
    }

  private:
    ChildProcess child_;
};
