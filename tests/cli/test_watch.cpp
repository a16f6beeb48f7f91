// `acidcom watch` where stdout is no terminal: plain lines with the state of
// the meter; and the block characters of its trend lines and digits.
#include "run_acidcom.h"
#include "simulated_meter.h"
#include "trend_line.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct StateCase {
    const char* name;
    SimFault fault;
    bool unplugged;   // the device given is a path that does not exist
    std::string line; // after the time of each line
};

class CliWatchLines : public testing::TestWithParam<StateCase> {};

TEST_P(CliWatchLines, TellTheStateOfTheMeter) {
    SimConfig config = DistinctValues();
    config.fault = GetParam().fault;
    SimulatedMeter meter(config);
    ScratchFolder folder;
    // A name in a new, empty folder stands for the unplugged adapter. The simulated meter runs in
    // that case too but is not used.
    const std::string device = GetParam().unplugged ? folder / "ttyUSB0" : meter.Path();
    const RunResult run = RunAcidcom({"watch", "-d", device, "-n", "2", "-i", "0.05"});
    // A silent or missing meter is a state to report, not a failure, so watch exits with 0 where
    // read would exit with 1.
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("\x1b"), std::string::npos) << "no escape sequence off a terminal";
        // The first double space ends the time, which varies, and substr keeps those two spaces;
        // the expected text therefore starts with them. If a line has none, substr throws and the
        // test fails.
        EXPECT_EQ(line.substr(line.find("  ")), "  " + GetParam().line);
    }
}

INSTANTIATE_TEST_SUITE_P(Meters, CliWatchLines,
                         testing::Values(StateCase{"Answering", SimFault::None, false,
                                                   "answering  pH 4.01  mV -87  \xC2\xB0"
                                                   "C 21"},
                                         StateCase{"Silent", SimFault::Silent, false,
                                                   "silent  pH --  mV --  \xC2\xB0"
                                                   "C --"},
                                         StateCase{"Unplugged", SimFault::None, true,
                                                   "unplugged  pH --  mV --  \xC2\xB0"
                                                   "C --"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrendCase {
    std::vector<double> values;
    std::string line;
};

class Trend : public testing::TestWithParam<TrendCase> {};

TEST_P(Trend, SpansTheLowestToTheHighestBlock) { EXPECT_EQ(TrendLine(GetParam().values), GetParam().line); }

// The lowest value gets the lowest of eight blocks and the highest the full one. In -87, NAN, -80,
// -94 the range is 14 and -87 lies halfway, drawn as the fifth block; NAN leaves a blank and does
// not affect the range. Equal values have no range and are drawn as the fourth block.
INSTANTIATE_TEST_SUITE_P(Lines, Trend,
                         testing::Values(TrendCase{{1, 2, 3, 4, 5, 6, 7, 8}, "▁▂▃▄▅▆▇█"},
                                         TrendCase{{7.02, 7.02, 7.02}, "▄▄▄"}, TrendCase{{-87, NAN, -80, -94}, "▅ █▁"},
                                         TrendCase{{NAN}, " "}, TrendCase{{}, ""}, TrendCase{{25, 25.5}, "▁█"}));

TEST(BigDigits, DrawsEachCharacterThreeWideWithAGap) {
    const std::vector<std::string> lines = BigDigits("-1.0");
    // Three rows of 15 cells: four characters of three cells and three gaps of one. The 1 and the
    // point fill only their middle cell.
    EXPECT_EQ(lines, (std::vector<std::string>{"     █      █▀█", "▀▀▀  █      █ █", "     ▀   ▄  ▀▀▀"}));
}

} // namespace
