// SPDX-License-Identifier: MIT
// What a writer of each log format writes, its reader gives back: values,
// cells without value, notes, restarts and the columns of two meters; a CSV
// log spelled for a comma-decimal locale too.
#include "append_check.h"
#include "csv_format.h"
#include "jsonl_format.h"
#include "log_number.h"
#include "log_reader.h"
#include "log_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using namespace std::chrono;

// Writes whole logs into a string in memory, reads them back through ReadLog and compares the
// columns and rows with what went in. LogRoundTrip does this for each Spelling with each
// RoundTrip: WriteRun appends rows to Written, and a second run goes on the same text once
// CheckAppend has accepted its first line. The count of rows already in Written picks the note and
// time of the next one, so the runs must be written in order. The plain tests further down hold
// the parts: separators, number texts, decimals kept through a file, and the refusal to append.
const double None = NAN;

struct RoundTrip {
    const char* name;
    std::vector<std::string> keys;
    // One inner vector per row, with one value per key in the order of keys; None is a cell
    // written without value.
    std::vector<std::vector<double>> first;  // rows of the first run
    std::vector<std::vector<double>> second; // rows a later run appends; empty: none
    // WriteRun indexes this without a check, so it needs an entry for each row of first and second
    // together, empty strings included.
    std::vector<std::string> notes;          // per row of both runs
    // What the reader must make of it:
    std::vector<std::string> kinds;
    std::vector<std::string> meters;
    size_t lateRows;
};

void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

// In LateRowLosesItsValues the writer puts 7.5 and 12 into row 1, but its note says late, so the
// reader must give NaN for both and count one late row. RestartedAndLate joins both notes in the
// first row of the second run.
const RoundTrip Cases[] = {
    {"OneMeter",
     {"ph", "mv", "celsius"},
     {{7.02, -123, 25.5}, {6.99, None, 25.4}},
     {},
     {"", ""},
     {"ph", "mv", "celsius"},
     {"", "", ""},
     0},
    {"AppendAfterRestart", {"ph"}, {{7}, {7.1}}, {{7.2}, {7.3}}, {"", "", "restarted", ""}, {"ph"}, {""}, 0},
    {"LateRowLosesItsValues",
     {"ph", "mv"},
     {{7, -1}, {7.5, 12}, {7.6, 13}},
     {},
     {"", "late", ""},
     {"ph", "mv"},
     {"", ""},
     1},
    {"RestartedAndLate", {"mv"}, {{1}}, {{2}}, {"", "restarted late"}, {"mv"}, {""}, 1},
    {"NoData", {"ph", "celsius"}, {{None, None}, {7, 20}}, {}, {"nodata", ""}, {"ph", "celsius"}, {"", ""}, 0},
    {"TwoMeters",
     {"com1_ph", "com1_mv", "com2_ph", "com2_mv"},
     {{7, -5, 4.01, 170}, {7.01, None, 4.02, 171}},
     {},
     {"", ""},
     {"ph", "mv", "ph", "mv"},
     {"COM1", "COM1", "COM2", "COM2"},
     0},
};

// A format as the writer spells it.
struct Spelling {
    const char* name;
    LogFormat format;
    // Has no effect on how JSON rows are written; CheckAppend is given it for both formats.
    CsvLocale locale;
};

void PrintTo(const Spelling& c, std::ostream* out) { *out << c.name; }
const Spelling Spellings[] = {
    {"Csv", LogFormat::Csv, CsvLocale::Point},
    {"CsvComma", LogFormat::Csv, CsvLocale::Comma},
    {"Jsonl", LogFormat::Json, CsvLocale::Point},
};

struct Written {
    std::string text;
    std::vector<system_clock::time_point> times;
};

// The rows of one run, timed a second apart after the rows already written.
void WriteRun(const Spelling& spelling, const RoundTrip& trip, const std::vector<std::vector<double>>& rows,
              Written& out) {
    for (const std::vector<double>& values : rows) {
        // Counts on across runs: in AppendAfterRestart the second run starts at index 2, which
        // gives it the note "restarted" and a time 2000 ms after the first row.
        const size_t index = out.times.size();
        // The base time ends in 123 ms, so a reader that dropped the fraction of a second would
        // fail the comparison of times.
        const LogRow row{system_clock::time_point(milliseconds(1'767'225'600'123LL + 1000LL * index)), values,
                         trip.notes[index]};
        out.times.push_back(row.time);
        // A CSV row brings its own line break, a JSON row does not.
        out.text += spelling.format == LogFormat::Csv ? SpellCsvLines(WriteCsvRow(row), spelling.locale)
                                                      : WriteJsonRow(trip.keys, row) + "\n";
    }
}

// NaN is unequal to itself, so a cell without value needs its own test. Numbers must match
// exactly, with no tolerance, and a NaN read for a written number fails.
bool Same(double read, double written) { return std::isnan(written) ? std::isnan(read) : read == written; }

class LogRoundTrip : public testing::TestWithParam<std::tuple<Spelling, RoundTrip>> {};

TEST_P(LogRoundTrip, TheReaderGivesBackWhatTheWriterWrote) {
    const auto& [spelling, trip] = GetParam();
    const LogFormat format = spelling.format;
    Written written;
    // A JSON log has no header line: each row carries its keys, and the text starts empty.
    written.text = format == LogFormat::Csv ? SpellCsvLines(WriteCsvHeader(trip.keys), spelling.locale) : "";
    WriteRun(spelling, trip, trip.first, written);
    if (!trip.second.empty()) {
        // The check sees the first line without its line break: the header in CSV, the first row
        // in JSON.
        ExistingLog existing{FormatOfFirstLine(written.text.substr(0, written.text.find('\n'))),
                             written.text.substr(0, written.text.find('\n')),
                             {},
                             0};
        ASSERT_EQ(CheckAppend(existing, format, trip.keys, spelling.locale).fit, AppendFit::Fits);
        if (format == LogFormat::Csv) { // the other spelling does not go on this log
            const CsvLocale other = spelling.locale == CsvLocale::Comma ? CsvLocale::Point : CsvLocale::Comma;
            EXPECT_EQ(CheckAppend(existing, format, trip.keys, other).fit, AppendFit::OtherColumns);
        }
        WriteRun(spelling, trip, trip.second, written);
    }
    std::istringstream in(written.text);
    LogContents log;
    std::string error;
    ASSERT_TRUE(ReadLog(in, "log", log, error)) << error;
    // The message is only evaluated when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.warnings.empty()) << log.warnings.front();
    EXPECT_EQ(log.format, format);
    ASSERT_EQ(log.columns.size(), trip.keys.size());
    for (size_t c = 0; c < trip.keys.size(); ++c) {
        EXPECT_EQ(log.columns[c].key, trip.keys[c]);
        EXPECT_EQ(log.columns[c].kind, trip.kinds[c]);
        EXPECT_EQ(log.columns[c].meter, trip.meters[c]);
    }
    // Fatal on a mismatch, because the loop below indexes the reader's rows by the count of
    // written ones.
    ASSERT_EQ(log.times.size(), written.times.size());
    EXPECT_EQ(log.lateRows, trip.lateRows);
    for (size_t r = 0; r < written.times.size(); ++r) {
        // Row r counts through both runs: with two rows in first, r = 2 is second[0].
        const std::vector<double>& values = r < trip.first.size() ? trip.first[r] : trip.second[r - trip.first.size()];
        // A search within the note, so that "restarted late" counts as late too.
        const bool late = trip.notes[r].find("late") != std::string::npos;
        EXPECT_DOUBLE_EQ(log.times[r], duration<double>(written.times[r].time_since_epoch()).count()) << "row " << r;
        EXPECT_EQ(log.timeTexts[r], WriteLogTime(written.times[r]));
        EXPECT_EQ(log.notes[r], trip.notes[r]);
        // Only the row where the second run begins is marked: row 2 of AppendAfterRestart, but not
        // row 3.
        EXPECT_EQ(log.restarted[r], r == trip.first.size() && !trip.second.empty()) << "row " << r;
        // The reader's values are indexed by column and then row, the trip's by row and then
        // column.
        for (size_t c = 0; c < values.size(); ++c)
            EXPECT_TRUE(Same(log.values[c][r], late ? None : values[c]))
                << "row " << r << ", " << trip.keys[c] << ": " << log.values[c][r];
    }
}

TEST(CsvLocale, CommaSpellsSemicolonsAndDecimalCommasButNotTheTime) {
    const std::string point = "time,ph,mv,note\n2026-12-22T06:37:33.123Z,7.02,-123.5,late\n";
    const std::string comma = "time;ph;mv;note\n2026-12-22T06:37:33.123Z;7,02;-123,5;late\n";
    EXPECT_EQ(SpellCsvLines(point, CsvLocale::Comma), comma);
    EXPECT_EQ(SpellCsvLines(point, CsvLocale::Point), point);
    // Empty cells must survive: the two semicolons at the end become two commas, while the decimal
    // comma in 7,02 becomes a point.
    EXPECT_EQ(ReadCsvLineOfLocale("2026-12-22T06:37:33Z;7,02;;", CsvLocale::Comma), "2026-12-22T06:37:33Z,7.02,,");
    EXPECT_EQ(CsvLocaleOfHeader("time;ph;note"), CsvLocale::Comma);
    EXPECT_EQ(CsvLocaleOfHeader("time,ph,note"), CsvLocale::Point);
}

// Three spellings with six trips make 18 tests.
INSTANTIATE_TEST_SUITE_P(Formats, LogRoundTrip,
                         testing::Combine(testing::ValuesIn(Spellings), testing::ValuesIn(Cases)),
                         [](const auto& info) {
                             // The joined name, such as CsvComma_TwoMeters, has to be unique and
                             // may hold only letters, digits and underscores.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A value is written with the decimals the meter sent it with, and reads back
// as the same double; where the decimals are not known, or would lose digits,
// the shortest text that reads back.
TEST(LogNumbers, AreWrittenAsTheMeterSentThem) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Two decimals would round 7.125 to a text that reads back as another double, so all its
    // digits stay. -1 stands for decimals not known: 7.0 then becomes "7", where 2 gives "7.00".
    const Case cases[] = {{7.1, 2, "7.10"},     {7.0, 2, "7.00"}, {-123, 0, "-123"},   {25, 0, "25"},
                          {7.02, -1, "7.02"},   {7.0, -1, "7"},   {7.125, 2, "7.125"}, {-0.0, 2, "-0.00"},
                          {1e300, 0, "1e+300"}, {0.1, 40, "0.1"}, {12.5, 1, "12.5"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatNumber(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
        double back = 0;
        EXPECT_TRUE(ReadNumber(FormatNumber(c.value, c.decimals), back));
        // -0.0 equals 0.0 here, so only the text comparison above holds the sign.
        EXPECT_EQ(back, c.value);
    }
}

// Each format keeps the decimals through a file, and a log of an earlier
// version, written in the shortest form, still reads: its decimals are those
// it shows.
TEST(LogNumbers, TheDecimalsComeBackFromTheFileAndOldLogsStillRead) {
    const std::vector<std::string> keys = {"ph", "mv", "celsius"};
    // The last list gives the decimals of each value in the same order, with -1 for the cell
    // without value.
    const LogRow row{system_clock::time_point(milliseconds(1'767'225'600'123LL)), {7.0, -123, None}, "", {2, 0, -1}};
    const std::string csv = WriteCsvHeader(keys) + WriteCsvRow(row);
    const std::string json = WriteJsonRow(keys, row) + "\n";
    // The last two commas enclose nothing: the empty celsius cell stands before the last one, the
    // empty note after it.
    EXPECT_TRUE(csv.ends_with(",7.00,-123,,\n")) << csv;
    EXPECT_NE(json.find("\"ph\": 7.00, \"mv\": -123, \"celsius\": null"), std::string::npos) << json;
    const std::string earlier = "time,ph,mv,celsius,note\n2026-12-22T06:36:20.114,7,-123,25.5,\n";
    const std::string earlierJson = "{\"time\": \"2026-12-22T06:36:20.114\", \"ph\": 7.1, \"mv\": 1e2}\n";
    // Expected decimals per column: "7" and "-123" show 0 and "25.5" shows 1, while 1e2, spelled
    // with an exponent, gives -1.
    const std::pair<const std::string*, std::vector<int>> files[] = {
        {&csv, {2, 0, -1}}, {&json, {2, 0, -1}}, {&earlier, {0, 0, 1}}, {&earlierJson, {1, -1}}};
    for (const auto& [text, decimals] : files) {
        std::istringstream in(*text);
        LogContents log;
        std::string error;
        ASSERT_TRUE(ReadLog(in, "log", log, error)) << error;
        ASSERT_EQ(log.times.size(), 1u) << *text;
        ASSERT_EQ(log.decimals.size(), decimals.size()) << *text;
        for (size_t c = 0; c < decimals.size(); ++c)
            EXPECT_EQ(log.decimals[c][0], decimals[c]) << *text << "column " << c;
    }
}

// A run appends only to a log of its own format and columns; what differs is
// given back in the same form on both sides.
TEST(LogAppendCheck, RefusesAnotherFormatOrOtherColumns) {
    const std::vector<std::string> keys = {"ph", "mv"};
    const std::string csv = WriteCsvHeader(keys);
    const std::string json = WriteJsonRow(keys, LogRow{{}, {7, 1}, ""});
    // The stored line goes in without the line break that WriteCsvHeader puts at its end.
    const ExistingLog csvLog{FormatOfFirstLine(csv), csv.substr(0, csv.size() - 1), {}, 0};
    const ExistingLog jsonLog{FormatOfFirstLine(json), json, {}, 0};
    EXPECT_EQ(CheckAppend(csvLog, LogFormat::Json, keys).fit, AppendFit::OtherFormat);
    EXPECT_EQ(CheckAppend(jsonLog, LogFormat::Csv, keys).fit, AppendFit::OtherFormat);
    const AppendCheck csvOther = CheckAppend(csvLog, LogFormat::Csv, {"ph"});
    EXPECT_EQ(csvOther.fit, AppendFit::OtherColumns);
    EXPECT_EQ(csvOther.theirs, "time,ph,mv,note");
    EXPECT_EQ(csvOther.ours, "time,ph,note");
    // The same keys in another order are other columns.
    const AppendCheck jsonOther = CheckAppend(jsonLog, LogFormat::Json, {"mv", "ph"});
    EXPECT_EQ(jsonOther.fit, AppendFit::OtherColumns);
    // For JSON both sides are lists of column names, not raw rows, whose times and values would
    // differ anyway.
    EXPECT_EQ(jsonOther.theirs, "time, ph, mv, note");
    EXPECT_EQ(jsonOther.ours, "time, mv, ph, note");
}

} // namespace
