// SPDX-License-Identifier: MIT
// Every front end of acidcom shows and writes a value as the meter sent it
// (pH 7.00, not 7): read in each format, log, watch and the titration file,
// each through the real simulator on a pseudo-terminal.
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

namespace {

struct DecimalsCase {
    const char* name;
    SimConfig meter;
    const char* channel; // for --channel
    const char* key;     // in files
    const char* unit;    // as the one-line outputs name it
    const char* text;    // the value as the meter wrote it
};

std::ostream& operator<<(std::ostream& out, const DecimalsCase& c) { return out << c.name; }

SimConfig Ph(double ph, SimFault fault = SimFault::None) {
    SimConfig config;
    config.ph = ph;
    config.fault = fault;
    return config;
}

class MeterDecimals : public testing::TestWithParam<DecimalsCase> {};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_P(MeterDecimals, EveryFrontEndShowsTheValueAsTheMeterSentIt) {
    const DecimalsCase& c = GetParam();
    SimulatedMeter meter(c.meter);
    const std::string text = c.text;
    const std::vector<std::string> chosen = {"-d", meter.Path(), "-c", c.channel};
    auto run = [&](std::vector<std::string> arguments, const std::vector<std::string>& options) {
        arguments.insert(arguments.end(), options.begin(), options.end());
        const RunResult result = RunAcidcom(arguments);
        EXPECT_EQ(result.status, 0) << arguments[0] << ": " << result.err;
        return result.out;
    };

    const std::vector<std::string> shown = Lines(run({"read"}, chosen));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].ends_with(" " + text) || shown[0].ends_with(" " + text + " " + c.unit)) << shown[0];
    EXPECT_TRUE(run({"read", "-f", "csv"}, chosen).ends_with("," + text + ",\n"));
    EXPECT_TRUE(Has(run({"read", "-f", "json"}, chosen), "\"" + std::string(c.key) + "\": " + text + ","));
    EXPECT_TRUE(Has(run({"log", "-n", "1", "-f", "text"}, chosen), c.unit + (" " + text)));
    EXPECT_TRUE(Has(run({"log", "-n", "1", "-f", "json"}, chosen), ": " + text + ","));
    // watch and titrate read every channel: with lines that never end, seconds a reading.
    if (c.meter.fault == SimFault::NoCr)
        return;
    EXPECT_TRUE(Has(run({"watch", "-n", "1", "-d", meter.Path()}, {}), c.unit + (" " + text)));
    ScratchFolder folder;
    const std::string printed = run({"titrate", "-o", folder / "run.csv", "--stable=/0.3s", "-d", meter.Path()}, {});
    EXPECT_TRUE(Has(printed, c.unit + (" " + text))) << printed;
    const std::vector<std::string> rows = Lines(ReadWholeFile(folder / "run.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(Has(rows[1], "," + text + ",")) << rows[1];
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MeterDecimals,
    testing::Values(DecimalsCase{"WholePh", Ph(7.0), "ph", "ph", "pH", "7.00"},
                    DecimalsCase{"TenthsPh", Ph(7.1), "ph", "ph", "pH", "7.10"},
                    DecimalsCase{"Potential", Ph(7.1), "mv", "mv", "mV", "-123"},
                    DecimalsCase{"Temperature", Ph(7.1), "t", "celsius", "\u00B0C", "25"},
                    DecimalsCase{"TemperatureByItsKey", Ph(7.1), "celsius", "celsius", "\u00B0C", "25"},
                    DecimalsCase{"UnendedLine", Ph(7.1, SimFault::NoCr), "ph", "ph", "pH", "7.10"},
                    DecimalsCase{"OneDecimalMeter", WithReply("pH  7.1\r"), "ph", "ph", "pH", "7.1"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
