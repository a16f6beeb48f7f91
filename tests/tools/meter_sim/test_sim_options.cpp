// SPDX-License-Identifier: MIT
// The simulator's command line, read into its configuration.
#include "parse_command_line.h"
#include "sim_options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Feeds option lists to a command-line parser inside the test process and checks what comes out: a
// filled SimConfig, a call for help, or the text of a refusal. Parse does the whole run and turns
// the parser's exceptions into an Outcome, so the tests compare plain values. It copies the
// configuration out whatever the outcome, so config speaks for the whole command line only when
// the outcome is Run.
enum class Outcome { Run, Help, Usage };

struct Parsed {
    Outcome outcome = Outcome::Run;
    SimConfig config;
    // Stays empty unless the outcome is Usage.
    std::string error; // as the user reads it
    // Filled on every call, so a test can read the help text without asking for --help.
    std::string help;
};

// Each call builds its own app and configuration, so no value carries over from one parse to the
// next.
Parsed Parse(std::initializer_list<const char*> options) {
    CLI::App app("the simulator", "meter-sim");
    SetUpTool(app);
    SimConfig config;
    // The options write into this local config during app.parse, so it has to outlive the parse
    // and is copied into the result only afterwards.
    AddSimOptions(app, config);
    // The parser takes the first word as the program's name, not as an option.
    std::vector<std::string> words{"meter-sim"};
    words.insert(words.end(), options.begin(), options.end());
    // These pointers lead into the strings of words, which must not grow or change from here until
    // the parse is over.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    Parsed parsed;
    // CallForHelp is itself a ParseError, so its handler has to stand first; the other way round,
    // --help would come out as Usage.
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        parsed.outcome = Outcome::Help;
    } catch (const CLI::ParseError& error) {
        parsed.outcome = Outcome::Usage;
        parsed.error = UsageMessage(app, error);
    }
    parsed.config = config;
    parsed.help = app.help();
    return parsed;
}

TEST(SimOptions, NoOptionsKeepTheDefaults) {
    const Parsed parsed = Parse({});
    const SimConfig defaults;
    ASSERT_EQ(parsed.outcome, Outcome::Run);
    // Compared with a fresh SimConfig instead of fixed numbers, so a changed default needs no
    // change here.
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
    // Also covers a value joined with an equals sign (--mv=-250.5) and a number with a leading
    // plus (+37).
    const Parsed parsed = Parse({"--ph", "4.01", "--mv=-250.5", "--celsius", "+37", "--drift", "--fault", "trickle",
                                 "--late-ms", "40", "--trickle-ms", "3", "--hangup-after", "2", "--paced", "--reply",
                                 "pH  x.yz\\r\\n\\t\\\\\\xB0", "--link", "/tmp/meter"});
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.error;
    EXPECT_EQ(parsed.config.ph, 4.01);
    EXPECT_EQ(parsed.config.mv, -250.5);
    EXPECT_EQ(parsed.config.celsius, 37);
    EXPECT_TRUE(parsed.config.drift);
    EXPECT_EQ(parsed.config.fault, SimFault::Trickle);
    EXPECT_EQ(parsed.config.lateMs, 40);
    EXPECT_EQ(parsed.config.trickleMs, 3);
    EXPECT_EQ(parsed.config.hangupAfter, 2);
    EXPECT_TRUE(parsed.config.paced);
    EXPECT_EQ(parsed.config.reply, "pH  x.yz\r\n\t\\\xB0");
    EXPECT_EQ(parsed.config.linkPath, "/tmp/meter");
    EXPECT_EQ(Parse({"--flood-seed", "77"}).config.floodSeed, 77);
    EXPECT_EQ(Parse({"--ph", "5", "--ph", "6"}).config.ph, 6) << "the last of a repeated option counts";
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
        // None is also the default fault, so for the "none" row only this check shows that the
        // name was accepted.
        ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.error;
        EXPECT_EQ(parsed.config.fault, c.fault);
    }
}

TEST(SimOptions, HelpWins) {
    EXPECT_EQ(Parse({"--help"}).outcome, Outcome::Help);
    // A valid option before -h does not turn the outcome into Run.
    EXPECT_EQ(Parse({"--ph", "7", "-h"}).outcome, Outcome::Help);
    const std::string help = Parse({}).help;
    // Each fragment may stand anywhere in the help, so its order and layout are free to change.
    for (const char* option : {"--ph X", "--mv X", "--celsius X", "--drift", "--fault NAME", "--late-ms N",
                               "--trickle-ms N", "--hangup-after N", "--flood-seed N", "--paced", "--reply TEXT",
                               "--link PATH", "--help", "no-cr", "hangup", "flood", "(7.02)", "(1500)"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " in:\n" << help;
}

TEST(SimOptions, WrongOptionsAreRefusedWithTheReason) {
    const struct {
        // Must hold at least one word, because the loop reads the first one for its trace.
        std::initializer_list<const char*> options;
        const char* reason; // part of the message
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--ph"}, "--ph needs a value: X"},
        {{"--ph", "7,02"}, "--ph: takes a number such as -12.5, not '7,02'"},
        {{"--ph", "7.02 "}, "takes a number"},
        {{"--ph", "100"}, "--ph: 100 is out of range: the meter shows -9.99 to 99.99"},
        {{"--mv", "nan"}, "--mv: takes a number such as -12.5, not 'nan'"},
        {{"--celsius", "inf"}, "takes a number"},
        {{"--celsius", ""}, "takes a number"},
        {{"--celsius", "-9.5"}, "--celsius: -9.5 is out of range: the meter shows -9 to 99"},
        {{"--late-ms", "-1"}, "--late-ms: takes a whole number of 0 or more, not '-1'"},
        {{"--trickle-ms", "2.5"}, "takes a whole number"},
        {{"--hangup-after", "x"}, "takes a whole number"},
        {{"--flood-seed", "-5"}, "--flood-seed: takes a whole number of 0 or more, not '-5'"},
        {{"--fault", "loud"},
         "--fault: takes none, silent, late, no-cr, trickle, noise, echo, overlong, stale, hangup "
         "or flood, not 'loud'"},
        {{"--drift=maybe"}, "--drift"},
        {{"--reply", "ab\\q"}, "--reply: takes a text whose escapes are"},
        {{"--reply", "ab\\x4"}, "takes a text whose escapes are"},
        {{"--reply", "ab\\"}, "takes a text whose escapes are"},
        {{"stray"}, "unexpected argument 'stray'"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.options);
        // Several rows start with the same option, so the trace alone does not tell them apart;
        // the printed error does.
        SCOPED_TRACE(*c.options.begin());
        // Not an ASSERT, so a wrong outcome still shows its message and the remaining rows still
        // run.
        EXPECT_EQ(parsed.outcome, Outcome::Usage);
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
    }
}

} // namespace
