/*
 * Shows the read and log commands at work by calling their functions in this process against a
 * simulated meter. RunDemo checks the arguments, starts the simulator and passes its device path
 * to Demonstrate, which loads one driver for that device and uses it for both the reading and the
 * log. The simulator has to outlive the driver, so Demonstrate unloads the driver before it
 * returns and RunDemo stops the simulator after that.
 */
#include "command_line.h"
#include "commands.h"
#include "log_command.h"
#include "meter_sim.h"
#include "read_command.h"

#include <cstdio>

namespace {

constexpr int DemoPort = 2;

const char DemoHelp[] = "Usage: acidcom demo\n"
                        "Show acidcom at work without a meter: start a simulated PHM210 on a\n"
                        "pseudo-terminal, point COM2 at it, load ACIDCOM2.so as for 'acidcom read',\n"
                        "then take one reading and a log of 3 rows at 0.5 s and print both.\n"
                        "\n"
                        "Options:\n"
                        "  -h, --help   show this help and exit\n"
                        "\n"
                        "Exit status: 0 when every reading gave a value, 1 when not, 2 for a usage error.\n"
                        "\n"
                        "See also 'acidcom simulate', which runs the simulated meter for other programs.\n";

int Demonstrate(const std::string& command, const std::string& device) {
    DriverChoice choice;
    choice.port = DemoPort;
    choice.device = device;
    Driver driver;
    if (const int status = LoadForCommand(command, choice, driver); status != ExitOk)
        return status;
    std::printf("A simulated PHM210 answers on %s; COM%d points at it.\n", device.c_str(), DemoPort);
    std::printf("Driver: %s (%s)\n\n", driver.path.c_str(), TitleOf(driver).c_str());
    // Only printed, not run through a shell: the calls that follow do the work, so the shown
    // options must be kept in step with them by hand.
    std::printf("$ acidcom read --device %s\n", device.c_str());
    const std::vector<Column> columns = DescribeChannels(driver, AllChannels);
    const int status = ReadChannels(driver, columns, OutputFormat::Text, command);
    std::printf("\n$ acidcom log --device %s --count 3 --interval 0.5s\n", device.c_str());
    // Output that cannot be written is told at the end; the log need not run for it.
    if (!WriteOutput("")) {
        UnloadDriver(driver);
        return ExitFailure;
    }
    LogPlan plan;
    plan.columns = columns;
    // Count and interval repeat the command line printed above and the help text; change all three
    // together.
    plan.intervalMs = 500;
    plan.count = 3;
    const int logStatus = LogReadings(driver, plan, command, stdout);
    UnloadDriver(driver);
    // The log runs even when the reading failed, and the earlier failure wins: 1 from the reading
    // and 0 from the log give 1.
    return status != ExitOk ? status : logStatus;
}

} // namespace

int RunDemo(int argc, char** argv) {
    const std::string command = argv[0];
    const std::vector<option> options = JoinOptions({{{"help", no_argument, nullptr, 'h'}}});
    int letter;
    // Both branches return, so the first option found decides and later ones are not looked at.
    while ((letter = getopt_long(argc, argv, "h", options.data(), nullptr)) != -1) {
        if (letter != 'h')
            return BadOption(command);
        std::fputs(DemoHelp, stdout);
        return ExitOk;
    }
    if (const std::string problem = LeftOverArgument(argc, argv); !problem.empty())
        return UsageError(command, problem);
    SimConfig config;
    config.drift = true;
    std::string error;
    MeterSim* sim = StartMeterSim(config, &error);
    if (sim == nullptr)
        return Failure(command, "cannot start the simulated meter: " + error);
    // The status is kept rather than returned at once, so that the simulator is stopped on failure
    // too.
    const int status = Demonstrate(command, SimDevicePath(sim));
    StopMeterSim(sim);
    return status;
}
