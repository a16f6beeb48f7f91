// SPDX-License-Identifier: MIT
// `acidcom watch` where stdout is no terminal: plain lines with the state of
// the meter, on the ticks of the interval; its frame at the sizes of a
// terminal; and the block characters of its trend lines and digits.
#include "log_time.h"
#include "param_names.h"
#include "run_acidcom.h"
#include "simulated_meter.h"
#include "trend_line.h"
#include "watch_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Checks the text of `acidcom watch` in two ways. The first tests run the program itself against
// simulated meters on pseudo-terminals and compare its output lines after cutting off the time,
// which differs from run to run. The others start no process: they fill a WatchFrame by hand, have
// DrawFrame turn it into text for a given terminal size, and split that text into rows with
// ScreenRows. The last ones call TrendLine and BigDigits directly.
struct StateCase {
    const char* name;
    SimFault fault;
    bool unplugged;   // the device given is a path that does not exist
    std::string line; // after the time of each line
};

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class CliWatchLines : public testing::TestWithParam<StateCase> {};

TEST_P(CliWatchLines, TellTheStateOfTheMeter) {
    SimConfig config = DistinctValues();
    config.fault = GetParam().fault;
    SimulatedMeter meter(config);
    ScratchFolder folder;
    // The simulator runs in the unplugged case too, but its path is not passed on. The scratch
    // folder holds no ttyUSB0, so opening that path fails.
    const std::string device = GetParam().unplugged ? folder / "ttyUSB0" : meter.Path();
    // Two readings let the program end by itself, and show that the state is told again on the
    // second line.
    const RunResult run = RunAcidcom({"watch", "-d", device, "-n", "2", "-i", "0.05"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("\x1b"), std::string::npos) << "no escape sequence off a terminal";
        // The first double blank ends the time, so the comparison starts there. A line without one
        // makes substr throw, which gtest reports as a failure.
        EXPECT_EQ(line.substr(line.find("  ")), "  " + GetParam().line);
    }
}

// The literals are broken after \xB0 because a hex escape takes in all hex digits that follow, and
// C is one: \xB0C would be a single escape. The two bytes C2 B0 are the degree sign in UTF-8.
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

TEST(CliWatchLines, TellEachMeterByPort) {
    SimulatedMeter com1(DistinctValues());
    SimConfig silent;
    silent.fault = SimFault::Silent;
    SimulatedMeter com2(silent);
    const RunResult run =
        RunAcidcom({"watch", "--port", "1,2", "-d", com1.Path(), "-d", com2.Path(), "-n", "1", "-i", "0.05"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    // With two meters the states come first, then the values in port order, each under the name of
    // its port. The silent second meter takes nothing from the values of the first.
    EXPECT_EQ(lines[0].substr(lines[0].find("  ")), "  COM1 answering  COM2 silent  COM1 pH 4.01  COM1 mV -87  COM1 "
                                                    "\xC2\xB0"
                                                    "C 21  COM2 pH --  COM2 mV --  COM2 \xC2\xB0"
                                                    "C --");
}

// A silent spell costs the ticks it overran and no more: the readings after
// it keep to the interval, none made up back to back.
TEST(CliWatchLines, SkipTheTicksThatASilentSpellMissed) {
    SimConfig config = DistinctValues();
    config.fault = SimFault::Silent;
    SimulatedMeter meter(config);
    Running watch = StartAcidcom({"watch", "-d", meter.Path(), "-n", "6", "-i", "0.3"});
    // Waits up to 5 s for the first query. Lifting the fault earlier could let the first reading
    // succeed, and there would be no silent line to look for.
    for (int i = 0; i < 500 && meter.Queries() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    meter.SetFault(SimFault::None);
    const RunResult run = FinishAcidcom(watch);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_NE(lines.front().find("silent"), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("answering"), std::string::npos) << lines.back();
    double before = 0;
    // The gaps are measured from the second line on, so the silent spell itself is not among them.
    ASSERT_TRUE(ReadLogTime(lines[1].substr(0, lines[1].find("  ")), before)) << lines[1];
    for (size_t i = 2; i < lines.size(); ++i) {
        double at = 0;
        ASSERT_TRUE(ReadLogTime(lines[i].substr(0, lines[i].find("  ")), at)) << lines[i];
        // Half the interval of 0.3 leaves room for a late wake-up that shortens the next gap.
        // Lines written back to back to make up for missed ticks would be far closer together.
        EXPECT_GE(at - before, 0.15) << "a made-up tick:\n" << run.out;
        before = at;
    }
}

// Whatever the size of the terminal, no line reaches its last column, the
// frame takes its rows and the status line the last of them.
struct SizeCase {
    const char* name;
    // Columns first, then rows: {80, 24} is 80 wide and 24 high.
    TerminalSize size;
    int meters;
    bool large; // the values in large digits
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class WatchFrameFits : public testing::TestWithParam<SizeCase> {};

// The rows of a drawn frame without their escape sequences.
std::vector<std::string> ScreenRows(const std::string& drawn) {
    std::vector<std::string> rows;
    // The step adds one and the end of the body adds another, to pass both bytes of "\r\n". For
    // "ab\r\ncd", end is 2, then 3, and the next row starts at 4. Text that ends in "\r\n" gives
    // one more, empty row, so a frame that scrolled the screen that way fails the row count.
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = drawn.find("\r\n", start);
        std::string row = drawn.substr(start, end == std::string::npos ? end : end - start);
        // Just these three sequences are taken out. Another one would stay in its row and count
        // towards its width.
        for (const char* escape : {"\x1b[H", "\x1b[K", "\x1b[J"}) {
            for (size_t at; (at = row.find(escape)) != std::string::npos;)
                row.erase(at, std::string(escape).size());
        }
        rows.push_back(row);
        end = end == std::string::npos ? end : end + 1;
    }
    return rows;
}

TEST_P(WatchFrameFits, TheTerminal) {
    // The columns of the frame keep pointers to these elements, so the vector gets its full size
    // here and must not grow afterwards.
    std::vector<Driver> drivers(static_cast<size_t>(GetParam().meters));
    WatchFrame frame;
    const char* const units[][2] = {{"pH", "pH"},
                                    {"mV", "Potential"},
                                    {"\xC2\xB0"
                                     "C",
                                     "Temperature"}};
    for (size_t m = 0; m < drivers.size(); ++m) {
        drivers[m].port = static_cast<int>(m) + 1;
        frame.meters.push_back({"COM1 /dev/ttyUSB0", "COM1", "meter answering", "answering"});
        for (int channel = 0; channel < 3; ++channel)
            frame.columns.push_back({&drivers[m], channel, units[channel][0], units[channel][1], ""});
    }
    // One track for each column, so this has to follow the loop that adds them.
    frame.tracks.resize(frame.columns.size());
    Sample sample;
    // The values stand in the order of the columns: pH, mV and temperature of the first meter,
    // then those of the next.
    for (size_t m = 0; m < drivers.size(); ++m)
        sample.values.insert(sample.values.end(), {7.02, -123, 25});
    // More samples than the widest case has columns, so the length of the history cannot be what
    // keeps a trend line short.
    for (int i = 0; i < 500; ++i)
        KeepSample(frame.tracks, sample);
    frame.values = sample.values;
    frame.readings = 500;
    const std::string drawn = DrawFrame(frame, GetParam().size);
    const std::vector<std::string> rows = ScreenRows(drawn);
    ASSERT_EQ(rows.size(), static_cast<size_t>(GetParam().size.rows)) << drawn;
    for (const std::string& row : rows) {
        // Counts characters, not bytes, by passing over the UTF-8 continuation bytes, whose top
        // bits are 10. The degree sign is two bytes but one column.
        const auto columns = std::count_if(row.begin(), row.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LT(columns, GetParam().size.columns) << row;
    }
    EXPECT_NE(rows.front().find("acidcom watch"), std::string::npos) << rows.front();
    EXPECT_NE(rows.back().find("500 readings, last at"), std::string::npos) << rows.back();
    // These bytes are the upper half block, which the large digits use and the trend lines do not:
    // theirs run from the lowest block to the full one.
    EXPECT_EQ(drawn.find("\xE2\x96\x80") != std::string::npos, GetParam().large) << drawn;
}

// One meter keeps its large digits down to 60 by 15 and loses them at 12 rows. Two meters lose
// them at 80 by 24 already, as six values share the screen.
INSTANTIATE_TEST_SUITE_P(Sizes, WatchFrameFits,
                         testing::Values(SizeCase{"Wide", {200, 50}, 1, true}, SizeCase{"Standard", {80, 24}, 1, true},
                                         SizeCase{"Small", {60, 15}, 1, true}, SizeCase{"Low", {80, 12}, 1, false},
                                         SizeCase{"TwoMeters", {80, 24}, 2, false},
                                         SizeCase{"Tiny", {30, 4}, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lines of the meters at the top shorten their words as the terminal
// narrows, and leave out those that still do not fit: none is ever cut.
struct HeaderCase {
    const char* name;
    int columns;
    std::string device;
    int meters;
    std::vector<std::string> rows; // the first rows of the frame, trailing blanks dropped
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class WatchHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(WatchHeader, ShortensItsWordsAndNeverCutsThem) {
    std::vector<Driver> drivers(static_cast<size_t>(GetParam().meters));
    WatchFrame frame;
    for (size_t m = 0; m < drivers.size(); ++m) {
        drivers[m].port = static_cast<int>(m) + 1;
        const std::string port = "COM" + std::to_string(m + 1);
        // Long and short forms of the name and of the state. The header has to choose among them
        // by width.
        frame.meters.push_back({port + " " + GetParam().device, port, "meter answering", "answering"});
        frame.columns.push_back({&drivers[m], 0, "pH", "pH", ""});
    }
    frame.tracks.resize(frame.columns.size());
    const std::vector<std::string> rows = ScreenRows(DrawFrame(frame, {GetParam().columns, 24}));
    // Keeps the loop below from indexing past the rows that were drawn.
    ASSERT_GE(rows.size(), GetParam().rows.size());
    // On a row of blanks find_last_not_of gives npos, and adding one wraps it to 0, so the row
    // compares as empty.
    for (size_t i = 0; i < GetParam().rows.size(); ++i)
        EXPECT_EQ(rows[i].substr(0, rows[i].find_last_not_of(' ') + 1), GetParam().rows[i]);
}

// At 62 characters the path alone is wider than the 60 columns of its case.
const std::string ByIdDevice = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

// The full line takes 53 columns, so it fits 80 but not 50. Without "meter" it takes 47, which
// fits 50. Without the device it still takes 34, too many for 30, so the port goes as well and 27
// remain. The title with its indent takes 15, and at 12 columns just its first word is left. With
// two meters each gets a row of its own below the title.
INSTANTIATE_TEST_SUITE_P(
    Widths, WatchHeader,
    testing::Values(
        HeaderCase{
            "Wide", 80, "/dev/ttyUSB0", 1, {"  acidcom watch \xC2\xB7 COM1 /dev/ttyUSB0 \xC2\xB7 meter answering"}},
        HeaderCase{"WithoutTheWordMeter",
                   50,
                   "/dev/ttyUSB0",
                   1,
                   {"  acidcom watch \xC2\xB7 COM1 /dev/ttyUSB0 \xC2\xB7 answering"}},
        HeaderCase{"WithoutTheLongDevice", 60, ByIdDevice, 1, {"  acidcom watch \xC2\xB7 COM1 \xC2\xB7 answering"}},
        HeaderCase{"WithoutThePort", 30, "/dev/ttyUSB0", 1, {"  acidcom watch \xC2\xB7 answering"}},
        HeaderCase{"OnlyTheTitle", 20, "/dev/ttyUSB0", 1, {"  acidcom watch"}},
        HeaderCase{"WholeWordsOfTheTitle", 12, "/dev/ttyUSB0", 1, {"  acidcom"}},
        HeaderCase{"TwoMeters",
                   30,
                   "/dev/ttyUSB0",
                   2,
                   {"  acidcom watch", "  COM1 \xC2\xB7 answering", "  COM2 \xC2\xB7 answering"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrendCase {
    // NAN stands for a reading that is missing.
    std::vector<double> values;
    std::string line;
};

void PrintTo(const TrendCase& c, std::ostream* out) {
    for (const double value : c.values)
        *out << value << ' ';
}

class Trend : public testing::TestWithParam<TrendCase> {};

TEST_P(Trend, SpansTheLowestToTheHighestBlock) { EXPECT_EQ(TrendLine(GetParam().values), GetParam().line); }

// In the third case -94 is the lowest and gets the first block, -80 the highest and gets the
// eighth. -87 lies half way, 3.5 of the 7 steps up, and gets the fifth. NAN leaves a blank, which
// keeps the later values in their places. Equal values have no range to scale by and take the
// fourth block.
INSTANTIATE_TEST_SUITE_P(Lines, Trend,
                         testing::Values(TrendCase{{1, 2, 3, 4, 5, 6, 7, 8}, "▁▂▃▄▅▆▇█"},
                                         TrendCase{{7.02, 7.02, 7.02}, "▄▄▄"}, TrendCase{{-87, NAN, -80, -94}, "▅ █▁"},
                                         TrendCase{{NAN}, " "}, TrendCase{{}, ""}, TrendCase{{25, 25.5}, "▁█"}),
                         PrintedName());

// Four characters of three columns and the three gaps between them make 15 columns in each of the
// three rows. The point takes three columns like a digit.
TEST(BigDigits, DrawsEachCharacterThreeWideWithAGap) {
    const std::vector<std::string> lines = BigDigits("-1.0");
    EXPECT_EQ(lines, (std::vector<std::string>{"     █      █▀█", "▀▀▀  █      █ █", "     ▀   ▄  ▀▀▀"}));
}

} // namespace
