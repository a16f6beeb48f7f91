// SPDX-License-Identifier: MIT
// The simulator's reply lines, read back by the driver's own cutting and
// conversion: every value the simulator writes is the value the driver gets.
#include "meter_sim.h"
#include "param_names.h"
#include "ph_driver.h"
#include "short_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>

namespace {

struct ReplyCase {
    const char* command;
    int16_t channel;
    double written; // the value handed to the simulator
    double read;    // what the driver must take out of the line
    const char* line;
};

std::ostream& operator<<(std::ostream& out, const ReplyCase& c) {
    return out << '"' << c.command << "\" " << c.written;
}

// The value EAD would return for the line; nothing when it fails to convert.
std::optional<double> ReadBack(int16_t channel, const std::string& reply) {
    long double value = 0;
    if (!ParseNumber(CutReply(channel, MakeShortText(reply)), value))
        return std::nullopt;
    return static_cast<double>(value);
}

class MeterReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(MeterReplies, DriverReadsBackTheValueWritten) {
    const ReplyCase& c = GetParam();
    const double ph = c.channel == 0 ? c.written : 7.0;
    const double mv = c.channel == 1 ? c.written : 0.0;
    const double celsius = c.channel == 2 ? c.written : 20.0;
    const std::string reply = FormatReply(c.command, ph, mv, celsius);

    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back(), '\r');
    const std::string line = reply.substr(0, reply.size() - 1);
    EXPECT_EQ(line, c.line);
    EXPECT_LE(line.size(), 10u) << "the driver keeps 10 characters";
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(ReadBack(c.channel, line), c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MeterReplies,
    ::testing::Values(ReplyCase{"?RD pH", 0, 0, 0, "pH  0.00"}, ReplyCase{"?RD pH", 0, 7.02, 7.02, "pH  7.02"},
                      ReplyCase{"?RD pH", 0, 14, 14, "pH 14.00"}, ReplyCase{"?RD pH", 0, 10.5, 10.5, "pH 10.50"},
                      ReplyCase{"?RD pH", 0, -1.5, -1.5, "pH -1.50"}, ReplyCase{"?RD pH", 0, 6.999, 7, "pH  7.00"},
                      ReplyCase{"?RD pH", 0, 4.0149, 4.01, "pH  4.01"}, ReplyCase{"?RD mV", 1, -999, -999, "mV  -999"},
                      ReplyCase{"?RD mV", 1, -123, -123, "mV  -123"}, ReplyCase{"?RD mV", 1, 0, 0, "mV     0"},
                      ReplyCase{"?RD mV", 1, 7, 7, "mV     7"}, ReplyCase{"?RD mV", 1, 1500, 1500, "mV  1500"},
                      ReplyCase{"?RD mV", 1, -122.6, -123, "mV  -123"}, ReplyCase{"?RD mV", 1, -5000, -999, "mV  -999"},
                      ReplyCase{"?RD mV", 1, 12345, 9999, "mV  9999"}, ReplyCase{"?RD t", 2, 0, 0, "t =  0 C"},
                      ReplyCase{"?RD t", 2, 5, 5, "t =  5 C"}, ReplyCase{"?RD t", 2, 25, 25, "t = 25 C"},
                      ReplyCase{"?RD t", 2, 99, 99, "t = 99 C"}, ReplyCase{"?RD t", 2, 24.6, 25, "t = 25 C"},
                      ReplyCase{"?RD t", 2, -20, -9, "t = -9 C"}, ReplyCase{"?RD t", 2, 150, 99, "t = 99 C"}),
    PrintedName());

TEST(MeterRepliesPh, ClampedToWhatTheCutCanCarry) {
    // Beyond two digits before the point the driver's five characters would lose the number.
    EXPECT_EQ(ReadBack(0, FormatReply("?RD pH", 123.456, 0, 0)), 99.99);
    EXPECT_EQ(ReadBack(0, FormatReply("?RD pH", -42, 0, 0)), -9.99);
}

TEST(MeterRepliesUnknown, CommandsTheMeterDoesNotKnowGetNoReply) {
    for (const char* command : {"", "?RD", "?RD ph", "?rd pH", "?RD pH ", " ?RD pH", "?RD t ", "?RD T", "RD mV"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(FormatReply(command, 7, 0, 25), "");
    }
}

} // namespace
