// What acidcom says when it is called wrongly, and its --help.
#include "run_acidcom.h"

#include <gtest/gtest.h>

namespace {

struct Misuse {
    const char* name;
    // What follows the program's name on the command line.
    std::vector<std::string> arguments;
    std::string message; // the first line of stderr
    std::string command; // whose --help the last line points to
};

// One wrong call per case. The plain TEST at the end of this group uses the suite name CliUsage as
// well, while the cases run under the prefix Calls.
class CliUsage : public testing::TestWithParam<Misuse> {};

TEST_P(CliUsage, ExitsWithTwoAndPointsToHelp) {
    const RunResult run = RunAcidcom(GetParam().arguments);
    // Status 2 is kept for a wrong call. A call that is well formed but fails, such as a read with
    // a library that cannot be loaded, exits with 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // Two lines at least, so that the message and the pointer to the help are separate lines and
    // front and back exist.
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines.front(), GetParam().message);
    // Until a command is recognised the hint names plain acidcom; after that it names the command,
    // as in "Try 'acidcom read --help'."
    EXPECT_EQ(lines.back(), "Try '" + GetParam().command + " --help'.");
}

// The messages are compared word for word, so a change of wording in the program has to be made
// here too. BadChannel quotes the whole list although only redox is wrong. NegativeCount shows
// that -3 is taken as the value of -n and not as another option. DeviceForAnUnnamedLibrary needs
// --port because driver.so says nothing of a port.
INSTANTIATE_TEST_SUITE_P(
    Calls, CliUsage,
    testing::Values(
        Misuse{"UnknownCommand", {"frobnicate"}, "acidcom: unknown command 'frobnicate'", "acidcom"},
        Misuse{"OptionBeforeCommand",
               {"--device", "/dev/ttyS0", "read"},
               "acidcom: unknown option '--device'; options come after a command",
               "acidcom"},
        Misuse{"UnknownOption", {"read", "--bogus"}, "acidcom read: unrecognized option '--bogus'", "acidcom read"},
        Misuse{"MissingValue",
               {"log", "--interval"},
               "acidcom log: option '--interval' requires an argument",
               "acidcom log"},
        Misuse{"BadFormat",
               {"read", "--format", "xml"},
               "acidcom read: --format takes text, csv or json, not 'xml'",
               "acidcom read"},
        Misuse{"BadChannel",
               {"read", "-c", "ph,redox"},
               "acidcom read: --channel takes ph, mv, t or 0, 1, 2, not 'ph,redox'",
               "acidcom read"},
        Misuse{"BadPort", {"info", "--port", "3"}, "acidcom info: --port takes 1 or 2, not '3'", "acidcom info"},
        Misuse{"ZeroInterval",
               {"log", "--interval", "0"},
               "acidcom log: --interval takes a time such as 2, 0.5s, 500ms, 10m or 1h, not '0'",
               "acidcom log"},
        Misuse{"BadDurationUnit",
               {"log", "--duration", "5 days"},
               "acidcom log: --duration takes a time such as 2, 0.5s, 500ms, 10m or 1h, not '5 days'",
               "acidcom log"},
        Misuse{"NegativeCount",
               {"log", "-n", "-3"},
               "acidcom log: --count takes a whole number of 1 or more, not '-3'",
               "acidcom log"},
        Misuse{"StrayArgument", {"read", "COM2"}, "acidcom read: unexpected argument 'COM2'", "acidcom read"},
        Misuse{"PlotWithoutLog",
               {"plot"},
               "acidcom plot: which log? give the CSV file written by 'acidcom log'",
               "acidcom plot"},
        Misuse{"DeviceForAnUnnamedLibrary",
               {"read", "--library", "/opt/meter/driver.so", "--device", "/dev/ttyUSB0"},
               "acidcom read: the name of /opt/meter/driver.so does not tell which port it drives: give --port with "
               "--device",
               "acidcom read"},
        Misuse{"SimulatorFault",
               {"simulate", "--fault", "smoke"},
               "acidcom simulate: --fault: unknown fault 'smoke' (one of none, silent, late, no-cr, trickle, noise, "
               "echo, overlong, stale, hangup)",
               "acidcom simulate"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no command the usage text is an error message: it goes to stderr with status 2, whereas
// --help prints to stdout with status 0.
TEST(CliUsage, NoCommandPrintsTheUsageOnStderr) {
    const RunResult run = RunAcidcom({});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // rfind limited to position 0 returns 0 when the text begins with the usage line and npos
    // otherwise.
    EXPECT_EQ(run.err.rfind("Usage: acidcom COMMAND [OPTIONS]\n", 0), 0u) << run.err;
}

TEST(CliHelp, EveryCommandDescribesItselfOnStdout) {
    const RunResult top = RunAcidcom({"--help"});
    EXPECT_EQ(top.status, 0);
    // The names are written out by hand, so a command is checked here only once it is in this
    // list.
    for (const char* command : {"read", "log", "plot", "info", "ports", "simulate", "demo"}) {
        // The line break with two spaces before the name and the space after it make this match an
        // entry of the command list, not the same word inside a description.
        EXPECT_NE(top.out.find(std::string("\n  ") + command + " "), std::string::npos) << "listed: " << command;
        // Both spellings, "read --help" and "help read", have to pass the same checks.
        for (const std::vector<std::string>& call :
             {std::vector<std::string>{command, "--help"}, std::vector<std::string>{"help", command}}) {
            const RunResult run = RunAcidcom(call);
            EXPECT_EQ(run.status, 0) << command;
            EXPECT_EQ(run.err, "") << command;
            EXPECT_EQ(run.out.rfind(std::string("Usage: acidcom ") + command, 0), 0u) << run.out;
            EXPECT_NE(run.out.find("--help"), std::string::npos) << command;
            EXPECT_NE(run.out.find("Exit status"), std::string::npos) << command;
        }
    }
    // These commands work through a driver, so their help has to explain how to choose one. The
    // short -h is tried here, as the loop above uses the long form.
    for (const char* command : {"read", "log", "info"}) {
        const RunResult run = RunAcidcom({command, "-h"});
        for (const char* option : {"--port", "--library", "--device"})
            EXPECT_NE(run.out.find(option), std::string::npos) << command << " " << option;
    }
}

TEST(CliHelp, VersionIsTheProjects) {
    const RunResult run = RunAcidcom({"--version"});
    EXPECT_EQ(run.status, 0);
    // The macro has to be a string literal, since it is joined to its neighbours at compile time.
    EXPECT_EQ(run.out, "acidcom " ACIDCOM_VERSION "\n");
}

} // namespace
