// SPDX-License-Identifier: MIT
// port_reader LIBRARY: a host process of its own for the tests in which two
// processes share the meter's port. It takes one command a line on its input
// and answers each on its output:
//   load              loads the library, running its start-up: "loaded"
//   read CHANNEL [N [PAUSE]]
//                     N readings (1 unless given) of EAD, PAUSE milliseconds
//                     apart (0 unless given): one line each, the value and
//                     the milliseconds the reading took
//   fork CHANNEL      forks; the child reads EAD once and ends: "child VALUE"
//   fork-held CHANNEL forks a child that waits, once its fork steps have
//                     run, for child-reads: "forked PID"
//   child-reads       the waiting child reads EAD once and ends: "child VALUE"
//   exit-reading CHANNEL
//                     starts a thread that reads without end, waits until a
//                     reading is under way, says "exiting" and calls exit(0)
//   unload            unloads the library: "unloaded"
// It ends at the end of its input; a failure is told on stderr, status 1.
#include "driver_library.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int Fail(const std::string& message) {
    std::fprintf(stderr, "port_reader: %s\n", message.c_str());
    return 1;
}

// A child that reads when told, and tells its reading through a pipe.
struct ReadingChild {
    pid_t pid = -1;
    int go = -1;     // a byte written here starts its reading
    int result = -1; // a byte when its fork steps have run, then its value
};

ReadingChild ReadingChildNow;

// Forks the child; returns once its fork steps have run, or false.
bool ForkReader(DriverLibrary& driver, int channel) {
    int go[2];
    int result[2];
    if (pipe(go) != 0 || pipe(result) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        char byte = 0;
        bool told = write(result[1], &byte, 1) == 1 && read(go[0], &byte, 1) == 1;
        const double value = driver.EAD(static_cast<int16_t>(channel));
        told = told && write(result[1], &value, sizeof value) == sizeof value;
        _exit(told ? 0 : 1);
    }
    close(go[0]);
    close(result[1]);
    ReadingChildNow = ReadingChild{child, go[1], result[0]};
    char ready = 0;
    return read(result[0], &ready, 1) == 1;
}

// Lets the child read and waits for it.
int ReadInChild() {
    ReadingChild& child = ReadingChildNow;
    const char go = 1;
    double value = 0;
    const bool told = write(child.go, &go, 1) == 1 && read(child.result, &value, sizeof value) == sizeof value;
    close(child.go);
    close(child.result);
    int status = 0;
    waitpid(child.pid, &status, 0);
    child = ReadingChild{};
    if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail("the child did not tell its reading");
    std::printf("child %.17g\n", value);
    return 0;
}

[[noreturn]] void ExitWhileReading(DriverLibrary& driver, int channel) {
    static std::atomic<bool> reading{false};
    std::thread([&driver, channel] {
        for (;;) {
            reading = true;
            driver.EAD(static_cast<int16_t>(channel));
        }
    }).detach();
    while (!reading)
        std::this_thread::yield();
    // Well inside the reading that has just begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("exiting\n");
    std::fflush(stdout);
    std::exit(0);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: port_reader LIBRARY\n");
        return 2;
    }
    DriverLibrary driver;
    std::string error;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "load") {
            if (!LoadDriverLibrary(argv[1], driver, error))
                return Fail(std::string(argv[1]) + ": " + error);
            std::printf("loaded\n");
        } else if (command == "read" && driver.handle) {
            int channel = 0;
            int count = 1;
            int pauseMs = 0;
            if (!(words >> channel) || (!words.eof() && !(words >> count)) || (!words.eof() && !(words >> pauseMs)))
                return Fail("not a reading: " + line);
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                const auto start = Clock::now();
                const double value = driver.EAD(static_cast<int16_t>(channel));
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                std::printf("%.17g %.3f\n", value, ms);
            }
        } else if ((command == "fork" || command == "fork-held") && driver.handle) {
            int channel = 0;
            if (!(words >> channel) || !ForkReader(driver, channel))
                return Fail("no child: " + line);
            if (command == "fork-held")
                std::printf("forked %ld\n", static_cast<long>(ReadingChildNow.pid));
            else if (ReadInChild() != 0)
                return Fail("no reading in a child: " + line);
        } else if (command == "child-reads" && ReadingChildNow.pid > 0) {
            if (ReadInChild() != 0)
                return Fail("no reading in the child");
        } else if (command == "exit-reading" && driver.handle) {
            int channel = 0;
            if (!(words >> channel))
                return Fail("not a channel: " + line);
            ExitWhileReading(driver, channel);
        } else if (command == "unload") {
            UnloadDriverLibrary(driver);
            std::printf("unloaded\n");
        } else {
            return Fail("unknown command, or no library loaded: " + line);
        }
        std::fflush(stdout);
    }
    return 0;
}
