// SPDX-License-Identifier: MIT
// acidcom started without one of its standard descriptors (a shell's "<&-",
// ">&-", "2>&-"): a file or the meter's line that the command opens would take
// that number, and with it what the command writes to the stream.
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The bytes that are no query of the driver's: what else reached the meter.
std::string BesidesQueries(std::string received) {
    for (const char* query : {"?RD pH\r", "?RD mV\r", "?RD t\r"})
        for (size_t at; (at = received.find(query)) != std::string::npos;)
            received.erase(at, std::string(query).size());
    return received;
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(CliClosedStreams, NothingMeantForAStreamReachesTheMeterOrTheLog) {
    const std::filesystem::path folder = testing::TempDir() + "closed-streams-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    for (const int stream : {0, 1, 2}) {
        SCOPED_TRACE("started without descriptor " + std::to_string(stream));
        RunSettings settings;
        settings.closedStream = stream;
        {
            // info writes its texts to stdout, while the meter's line (or whatever else) is open.
            SimulatedMeter meter;
            EXPECT_EQ(RunAcidcom({"info", "--device", meter.Path()}, settings).status, 0);
            EXPECT_EQ(BesidesQueries(meter.Received()), "");
        }
        // A reply that gives no value: the log writes its rows to the file, the reason to stderr.
        SimulatedMeter meter(WithReply("pH  ERR\r"));
        const std::filesystem::path log = folder / ("run-" + std::to_string(stream) + ".csv");
        const RunResult run = RunAcidcom({"log", "-d", meter.Path(), "-n", "2", "-i", "100ms", "-o", log}, settings);
        EXPECT_EQ(run.status, 1);
        const std::string rows = FileText(log);
        EXPECT_EQ(rows.rfind("time,ph,mv,celsius,note\n", 0), 0u) << rows;
        EXPECT_EQ(rows.find("acidcom"), std::string::npos) << rows;
        EXPECT_EQ(BesidesQueries(meter.Received()), "");
    }
    std::filesystem::remove_all(folder);
}

} // namespace
