// port_reader LIBRARY: a host process of its own for the tests in which two
// processes share the meter's port. It takes one command a line on its input
// and answers each on its output:
//   load              loads the library, running its start-up: "loaded"
//   read CHANNEL [N [PAUSE]]
//                     N readings (1 unless given) of EAD, PAUSE milliseconds
//                     apart (0 unless given): one line each, the value and
//                     the milliseconds the reading took
//   unload            unloads the library: "unloaded"
// It ends at the end of its input; a failure is told on stderr, status 1.
#include "driver_library.h"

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
