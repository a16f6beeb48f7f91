// SPDX-License-Identifier: MIT
// A meter that answers after the driver stopped waiting: its reply must not
// be taken for the reply to the next query. `read` and `log` show no value in
// another channel's place.
#include "csv_format.h"
#include "log_check.h"
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The meter's own value of each channel, as the outputs write them.
// Two channels are enough for a reply to land in the other's place.
const std::map<std::string, std::string> Own = {{"ph", "4.01"}, {"mv", "-87"}};

SimConfig LateBy(int ms) {
    SimConfig config = DistinctValues();
    config.fault = SimFault::Late;
    config.lateMs = ms;
    return config;
}

struct LateRead {
    int lateMs;
    int queries;      // the meter was asked this often in all
    const char* hint; // what the hint says of the meter
};

void PrintTo(const LateRead& c, std::ostream* out) { *out << c.lateMs << " ms"; }

// 1.2 s lands in the pause after a reading, watched without a query, so that
// each channel is asked once; 2.5 s lands past it: the meter stayed silent
// through the reading and the pause, and is asked no more.
class LateMeter : public testing::TestWithParam<LateRead> {};

TEST_P(LateMeter, ReadShowsNoValueInAnotherChannelsPlace) {
    SimulatedMeter meter(LateBy(GetParam().lateMs));
    const RunResult run = RunAcidcom({"read", "--device", meter.Path(), "-c", "ph,mv"});
    EXPECT_EQ(run.status, 1) << "not every channel gave a value of its own";
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    const char* const names[] = {"pH", "Potential"};
    const char* const keys[] = {"ph", "mv"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind(names[i], 0), 0u);
        const bool none = lines[i].find("no value") != std::string::npos || lines[i].find(" late") != std::string::npos;
        EXPECT_TRUE(none || lines[i].find(Own.at(keys[i])) != std::string::npos) << "a value of another channel";
    }
    EXPECT_EQ(run.err.rfind("acidcom read: no value for pH", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().hint), std::string::npos) << run.err;
    EXPECT_EQ(meter.Queries(), GetParam().queries);
}

// The rows of a log as key and value, read back by the tests' own means.
std::vector<std::map<std::string, std::string>> RowsOf(const std::string& path, bool json) {
    std::vector<std::map<std::string, std::string>> rows;
    const std::string text = ReadWholeFile(path);
    if (!json) {
        const CheckedLog log = CheckLog(text, 2);
        EXPECT_EQ(log.header, "time,ph,mv,note");
        for (const auto& fields : log.rows)
            rows.push_back({{"ph", fields[1]}, {"mv", fields[2]}, {"note", fields[3]}});
        return rows;
    }
    const RunResult parsed = Inspect({"json"}, text);
    EXPECT_EQ(parsed.status, 0) << parsed.err;
    rows.emplace_back();
    for (const std::string& line : Lines(parsed.out)) {
        if (line == "--") {
            rows.emplace_back();
            continue;
        }
        const size_t tab = line.find('\t');
        std::string value = line.substr(tab + 1);
        if (value == "null" || value.front() == '"')
            value = value == "null" ? "" : value.substr(1, value.size() - 2);
        rows.back()[line.substr(0, tab)] = value;
    }
    return rows;
}

struct LateLog {
    int lateMs;
    const char* file;
};

void PrintTo(const LateLog& c, std::ostream* out) { *out << c.lateMs << " ms"; }

class LateMeterLog : public testing::TestWithParam<LateLog> {};

TEST_P(LateMeterLog, NoValueIsAnotherChannels) {
    SimulatedMeter meter(LateBy(GetParam().lateMs));
    ScratchFolder folder;
    const std::string path = folder / GetParam().file;
    Running running = StartAcidcom({"log", "-d", meter.Path(), "-c", "ph,mv", "-n", "2", "-i", "0.1", "-o", path});
    const RunResult run = FinishAcidcom(running, 60000);
    EXPECT_EQ(run.status, 1) << run.err;
    const auto rows = RowsOf(path, path.find(".jsonl") != std::string::npos);
    ASSERT_EQ(rows.size(), 2u) << ReadWholeFile(path);
    for (const auto& row : rows) {
        const std::string& note = row.at("note");
        bool empty = true;
        for (const auto& [key, own] : Own) {
            const std::string& value = row.at(key);
            empty = empty && value.empty();
            EXPECT_TRUE(value.empty() || value == own)
                << "value " << value << " as " << key << ", note \"" << note << "\"";
        }
        EXPECT_EQ(note.find("nodata") != std::string::npos, empty) << note;
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, LateMeter,
                         testing::Values(LateRead{1200, 2, "answers, but after more than 1 s"},
                                         LateRead{2500, 1, "did not answer within 2 s"}),
                         [](const auto& info) { return std::to_string(info.param.lateMs) + "ms"; });
INSTANTIATE_TEST_SUITE_P(Delays, LateMeterLog,
                         testing::Values(LateLog{1100, "run.csv"}, LateLog{1200, "run.csv"},
                                         LateLog{2500, "run.jsonl"}),
                         [](const auto& info) { return std::to_string(info.param.lateMs) + "ms"; });

} // namespace
