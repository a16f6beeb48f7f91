// The simulator's command line, read into its configuration.
#include "sim_options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Checks how a simulator command line turns into a result code, a SimConfig and an error text.
// Parse makes an argv out of a short list of options, calls ParseSimOptions once and returns all
// three together, so no test sees another's configuration. Accepted lines are compared field by
// field, refused ones by a part of their message. Many parses run in one process, so
// ParseSimOptions has to start again at the first word on every call.
struct Parsed {
    SimOptionsResult result;
    SimConfig config;
    std::string error;
};

// The options are copied into strings because argv needs writable char pointers, which the const
// char literals cannot give.
Parsed Parse(std::initializer_list<const char*> options) {
    std::vector<std::string> words{"meter-sim"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // Pointers are taken only once words is complete: a later insertion could move the strings and
    // leave argv dangling.
    for (std::string& word : words)
        argv.push_back(word.data());
    // Ends argv as main's is ended. The terminator is not counted: one option with its value gives
    // a count of 3 and four entries.
    argv.push_back(nullptr);
    Parsed parsed{};
    parsed.result = ParseSimOptions(static_cast<int>(words.size()), argv.data(), parsed.config, parsed.error);
    return parsed;
}

// The numbers are compared with a default SimConfig, so a changed default needs no edit here; the
// remaining fields are pinned to literals.
TEST(SimOptions, NoOptionsKeepTheDefaults) {
    const Parsed parsed = Parse({});
    const SimConfig defaults;
    ASSERT_EQ(parsed.result, SimOptionsResult::Run);
    EXPECT_EQ(parsed.config.ph, defaults.ph);
    EXPECT_EQ(parsed.config.mv, defaults.mv);
    EXPECT_EQ(parsed.config.celsius, defaults.celsius);
    EXPECT_EQ(parsed.config.fault, SimFault::None);
    EXPECT_FALSE(parsed.config.drift);
    EXPECT_FALSE(parsed.config.paced);
    EXPECT_EQ(parsed.config.reply, "");
    EXPECT_EQ(parsed.config.linkPath, "");
}

TEST(SimOptions, EveryOptionReachesItsField) {
    // Both spellings of a value are covered: --mv is joined to its value by an equals sign, which
    // also carries a leading minus, while the others take the next word.
    const Parsed parsed = Parse({"--ph", "4.01", "--mv=-250.5", "--celsius", "37", "--drift", "--fault", "trickle",
                                 "--late-ms", "40", "--trickle-ms", "3", "--hangup-after", "2", "--paced", "--reply",
                                 "pH  x.yz\\r\\n\\t\\\\\\xB0", "--link", "/tmp/meter"});
    ASSERT_EQ(parsed.result, SimOptionsResult::Run) << parsed.error;
    EXPECT_EQ(parsed.config.ph, 4.01);
    EXPECT_EQ(parsed.config.mv, -250.5);
    EXPECT_EQ(parsed.config.celsius, 37);
    EXPECT_TRUE(parsed.config.drift);
    EXPECT_EQ(parsed.config.fault, SimFault::Trickle);
    EXPECT_EQ(parsed.config.lateMs, 40);
    EXPECT_EQ(parsed.config.trickleMs, 3);
    EXPECT_EQ(parsed.config.hangupAfter, 2);
    EXPECT_TRUE(parsed.config.paced);
    // The parser receives backslash sequences as typed characters and must turn them into single
    // bytes: CR, LF, tab, one backslash and the byte 0xB0.
    EXPECT_EQ(parsed.config.reply, "pH  x.yz\r\n\t\\\xB0");
    EXPECT_EQ(parsed.config.linkPath, "/tmp/meter");
    EXPECT_EQ(Parse({"--flood-seed", "77"}).config.floodSeed, 77);
}

TEST(SimOptions, EachFaultByName) {
    const struct {
        const char* name;
        SimFault fault;
    } cases[] = {{"none", SimFault::None},     {"silent", SimFault::Silent},     {"late", SimFault::Late},
                 {"no-cr", SimFault::NoCr},    {"trickle", SimFault::Trickle},   {"noise", SimFault::Noise},
                 {"echo", SimFault::Echo},     {"overlong", SimFault::Overlong}, {"stale", SimFault::Stale},
                 {"hangup", SimFault::HangUp}, {"flood", SimFault::Flood}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse({"--fault", c.name});
        // ASSERT leaves the test at the first name that is refused, whereas a wrong fault in the
        // next check lets the loop go on.
        ASSERT_EQ(parsed.result, SimOptionsResult::Run) << parsed.error;
        EXPECT_EQ(parsed.config.fault, c.fault);
    }
}

TEST(SimOptions, HelpWins) {
    EXPECT_EQ(Parse({"--help"}).result, SimOptionsResult::Help);
    // Help is still the result when a valid option comes before it.
    EXPECT_EQ(Parse({"--ph", "7", "-h"}).result, SimOptionsResult::Help);
    const std::string help = SimOptionsHelp();
    for (const char* option :
         {"--ph", "--mv", "--celsius", "--drift", "--fault", "--late-ms", "--trickle-ms", "--hangup-after",
          "--flood-seed", "--paced", "--reply", "--link", "--help", "no-cr", "hangup", "flood"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Numbers must use up their whole word, so a decimal comma or a trailing space is refused, and nan
// and inf are refused although strtod would read them.
TEST(SimOptions, WrongOptionsAreRefusedWithTheReason) {
    const struct {
        std::initializer_list<const char*> options;
        const char* reason; // part of the message
    } cases[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"-x"}, "unrecognized option '-x'"},
        {{"--ph"}, "--ph needs a value"},
        {{"--ph", "7,02"}, "--ph: '7,02' is not a number"},
        {{"--ph", "7.02 "}, "is not a number"},
        {{"--mv", "nan"}, "--mv: 'nan' is not a number"},
        {{"--celsius", "inf"}, "is not a number"},
        {{"--celsius", ""}, "is not a number"},
        {{"--late-ms", "-1"}, "--late-ms: '-1' is not a whole number"},
        {{"--trickle-ms", "2.5"}, "is not a whole number"},
        {{"--hangup-after", "x"}, "is not a whole number"},
        {{"--flood-seed", "-5"}, "--flood-seed: '-5' is not a whole number"},
        {{"--fault", "loud"}, "--fault: unknown fault 'loud'"},
        {{"--drift=yes"}, "--drift takes no value"},
        {{"--reply", "ab\\q"}, "bad escape"},
        {{"--reply", "ab\\x4"}, "bad escape"},
        {{"--reply", "ab\\"}, "bad escape"},
        {{"stray"}, "unexpected argument 'stray'"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.options);
        // Labels a failure with the first option, so each list in the table needs at least one
        // entry.
        SCOPED_TRACE(*c.options.begin());
        EXPECT_EQ(parsed.result, SimOptionsResult::Usage);
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
    }
}

} // namespace
