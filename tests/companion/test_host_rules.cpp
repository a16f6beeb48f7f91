// SPDX-License-Identifier: MIT
// The host side's rules as a binding in another language asks the companion
// library for them: the channel words, the reading's time limits, the port
// of a deliverable's file name, the devices a port takes, and acidcom's logs
// read as JSON lines.
#include "libacidcom.h"
#include "meter_sim.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A channel of -1 marks a word that names no channel, which the library answers with the same
// number.
struct WordCase {
    const char* word;
    int channel;
};

// GoogleTest prints a failing parameter through this operator. The quotes keep the empty word and
// the trailing blank of "ph " visible.
std::ostream& operator<<(std::ostream& out, const WordCase& c) { return out << '"' << c.word << '"'; }

class ChannelWord : public testing::TestWithParam<WordCase> {};

TEST_P(ChannelWord, NamesItsChannelInAnyCase) {
    EXPECT_EQ(acidcom_channel_of_word(GetParam().word), GetParam().channel);
}

// Words have to match as a whole: "p", "ph " and "pH*100" are refused although each resembles a
// good one. The number "-1" is refused as a word too; its expected -1 is the answer for no
// channel, not a channel read from the text.
INSTANTIATE_TEST_SUITE_P(Words, ChannelWord,
                         testing::Values(WordCase{"ph", 0}, WordCase{"pH", 0}, WordCase{"PH", 0}, WordCase{"0", 0},
                                         WordCase{"mv", 1}, WordCase{"mV", 1}, WordCase{"1", 1}, WordCase{"celsius", 2},
                                         WordCase{"Celsius", 2}, WordCase{"t", 2}, WordCase{"T", 2},
                                         WordCase{"\u00B0C", 2}, WordCase{"2", 2}, WordCase{"3", -1},
                                         WordCase{"-1", -1}, WordCase{"", -1}, WordCase{"p", -1}, WordCase{"ph ", -1},
                                         WordCase{"redox", -1}, WordCase{"com1_ph", -1}, WordCase{"pH*100", -1}),
                         [](const auto& info) {
                             // The word in letters and digits: "pH*100" is pH_100, "2" n2, "" Empty.
                             std::string name = info.param.word;
                             // The degree sign's bytes are negative where char is signed, and
                             // std::isalnum is undefined for negative values, hence the cast. Test
                             // names must also stay distinct within the suite: "-1" becomes _1
                             // while "1" becomes n1.
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             // GoogleTest accepts no empty test name, so the empty word needs a
                             // name of its own.
                             if (name.empty())
                                 return std::string("Empty");
                             return std::isdigit(static_cast<unsigned char>(name[0])) ? "n" + name : name;
                         });

// This plain test can share the suite name with the parameterised one, because those instances run
// under the prefix Words/.
TEST(ChannelWord, EachChannelHasItsLogKeyAndNullIsNoWord) {
    EXPECT_EQ(acidcom_channel_of_word(nullptr), -1);
    const char* const keys[] = {"ph", "mv", "celsius"};
    // The round trip from channel to key and back ties the two calls together: a key found in a
    // log is also a word that selects its channel.
    for (int channel = 0; channel < 3; ++channel) {
        ASSERT_NE(acidcom_channel_key(channel), nullptr);
        EXPECT_STREQ(acidcom_channel_key(channel), keys[channel]);
        EXPECT_EQ(acidcom_channel_of_word(acidcom_channel_key(channel)), channel);
    }
    // The values just outside both ends of the range 0 to 2 give null.
    EXPECT_EQ(acidcom_channel_key(-1), nullptr);
    EXPECT_EQ(acidcom_channel_key(3), nullptr);
}

TEST(LibraryFile, NamesThePortOfItsDriver) {
    // Port 0 means that the name tells no port. The letters' case does not matter, and the number
    // must be a whole one from 1 to 4: ACIDCOM12.so is neither port 1 nor port 2.
    const std::pair<const char*, int> cases[] = {{"ACIDCOM2.so", 2},
                                                 {"ACIDCOM1.so", 1},
                                                 {"acidcom1.dll", 1},
                                                 {"ACIDCOM4.DLL", 4},
                                                 {"ACIDCOM5.so", 0},
                                                 {"ACIDCOM12.so", 0},
                                                 {"libacidcom.so.1", 0},
                                                 {"driver.so", 0},
                                                 {"", 0},
                                                 {nullptr, 0}};
    for (const auto& [name, port] : cases)
        EXPECT_EQ(acidcom_port_of_library(name), port) << (name ? name : "NULL");
}

TEST(PortDevice, IsTakenAsAcidcomSetDeviceTakesIt) {
    // The table keeps only the pointer from c_str(), so this string has to live as long as the
    // loop.
    const std::string tooLong(256, 'd');
    // The empty name counts as taken, whereas null and a name of 256 characters do not.
    const std::pair<const char*, int> cases[] = {
        {"/dev/ttyUSB0", 1}, {"socket://127.0.0.1:4001", 1}, {"", 1}, {tooLong.c_str(), 0}, {nullptr, 0}};
    for (const auto& [device, taken] : cases) {
        EXPECT_EQ(acidcom_takes_device(device), taken) << (device ? device : "NULL");
        if (device) {
            // The two calls report differently: 1 from acidcom_takes_device corresponds to 0 from
            // acidcom_set_device, and 0 to -1.
            EXPECT_EQ(acidcom_set_device(4, device), taken == 1 ? 0 : -1) << device;
        }
    }
    acidcom_set_device(4, nullptr);
}

TEST(ReadLimit, ASilentMeterTakesItAndALateReplyMayComeLaterStill) {
    const std::unique_ptr<MeterSim, void (*)(MeterSim*)> silent(
        [] {
            SimConfig config;
            config.fault = SimFault::Silent;
            return StartMeterSim(config, nullptr);
        }(),
        StopMeterSim);
    ASSERT_TRUE(silent);
    acidcom_meter* meter = acidcom_open(SimDevicePath(silent.get()).c_str());
    acidcom_meter_reading reading = ACIDCOM_INIT(reading);
    // With -1 the caller adds no bound of its own, so the elapsed time below shows the library's
    // limit.
    EXPECT_EQ(acidcom_meter_read(meter, 0, -1, &reading), ACIDCOM_NO_REPLY);
    acidcom_close(meter);
    EXPECT_GE(static_cast<int32_t>(reading.elapsed_ms), acidcom_read_limit_ms());
    // The comparison is strict: a host that gives up listening at the read limit could still meet
    // the late reply afterwards.
    EXPECT_GT(acidcom_late_reply_ms(), acidcom_read_limit_ms());
}

// A log file of its own, removed at the end.
struct LogFile {
    std::filesystem::path path;
    // The process id keeps parallel test processes apart, and the test name separates the tests
    // within one. Two LogFile objects in the same test would share one path.
    explicit LogFile(const std::string& text)
        : path(std::filesystem::temp_directory_path() /
               ("acidcom-log-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv")) {
        // Binary mode writes the line ends exactly as given. The temporary stream closes at the
        // end of this statement, so the text is on file before a test reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~LogFile() { std::filesystem::remove(path); }
};

// The context must point to a std::string. Appending lets the library deliver its text in several
// pieces.
void Keep(void* context, const char* text) { *static_cast<std::string*>(context) += text; }

std::string ReadLogText(const std::string& path, int32_t& result) {
    std::string text;
    result = acidcom_read_log(path.c_str(), Keep, &text);
    return text;
}

TEST(LogAsJsonLines, GivesColumnsMetadataWarningsThenRows) {
    // The literal is split after \xB0 because a hex escape takes every hex digit that follows, and
    // the C of the column name would become part of it.
    const LogFile log("# port: COM1\n"
                      "time,pH,mV,\xC2\xB0"
                      "C,note\n"
                      "2025-03-14T09:00:00.000,7.00,-10,25,\n"
                      "2025-03-14T09:00:01.000,7.0#,-10,25,\n"
                      "2025-03-14T09:00:02.000,,-12,25.5,nodata\n"
                      "2025-03-14T09:00:03.000,7.02,-13,25,late\n");
    int32_t result = -1;
    const std::string text = ReadLogText(log.path.string(), result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text,
              "{\"columns\": [\"ph\", \"mv\", \"celsius\"], \"metadata\": {\"port\": \"COM1\"}, \"warnings\": [\"" +
                  log.path.string() +
                  ":4: skipped: expected a time and 3 values and a note, found "
                  "\\\"2025-03-14T09:00:01.000,7.0#,-10,25,\\\"\"]}\n"
                  "[\"2025-03-14T09:00:00.000\", 7.00, -10, 25, \"\"]\n"
                  "[\"2025-03-14T09:00:02.000\", null, -12, 25.5, \"nodata\"]\n"
                  "[\"2025-03-14T09:00:03.000\", null, null, null, \"late\"]\n");
}

TEST(LogAsJsonLines, ALastRowWithoutItsLineEndIsNotRead) {
    // Cut inside a value: "7.0" of "7.02" would read as another number.
    const LogFile log("time,ph,mv\n2025-03-14T09:00:00.000,7.01,-10\n2025-03-14T09:00:01.000,7.02,-1");
    int32_t result = -1;
    const std::string text = ReadLogText(log.path.string(), result);
    EXPECT_EQ(result, 0);
    // The cut row leaves no warning, and a log without a note column still gives each row an empty
    // note.
    EXPECT_EQ(text, "{\"columns\": [\"ph\", \"mv\"], \"metadata\": {}, \"warnings\": []}\n"
                    "[\"2025-03-14T09:00:00.000\", 7.01, -10, \"\"]\n");
}

TEST(LogAsJsonLines, NoLogAndNoFileAreTold) {
    const LogFile notes("# a comment\n\nbuffer 7 used\n");
    int32_t result = -1;
    EXPECT_EQ(ReadLogText(notes.path.string(), result),
              "{\"error\": \"" + notes.path.string() +
                  ":3: expected the header row \\\"time,...\\\" of an acidcom log\"}\n");
    EXPECT_EQ(result, 1);
    // A file that cannot be opened gives no text at all, just the system's error number; result 1
    // above comes with an error line.
    EXPECT_EQ(ReadLogText((notes.path.parent_path() / "no-such-log.csv").string(), result), "");
    EXPECT_EQ(result, ENOENT);
    EXPECT_EQ(acidcom_read_log(notes.path.string().c_str(), nullptr, nullptr), EINVAL);
}

} // namespace
