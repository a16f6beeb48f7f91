// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "commands.h"
#include "demo_meter.h"
#include "log_command.h"
#include "platform_texts.h"
#include "reading_output.h"

#include <fmt/core.h>

namespace {

// The help below spells out COM2, so it has to change together with this number.
constexpr int DemoPort = 2;
const std::string Name = "acidcom demo";

int Demonstrate(const Driver& driver, const std::string& device) {
    Print(stdout, "A simulated PHM210 answers on {}; COM{} points at it.\n", device, DemoPort);
    Print(stdout, "Driver: {} ({})\n\n$ acidcom read --device {}\n", driver.path, TitleOf(driver), device);
    const std::vector<Column> columns = DescribeChannels(driver, AllChannels);
    // A failed reading does not stop the demonstration: its status is kept and the log still runs.
    const int status = ReadChannels(columns, OutputFormat::Text, Name);
    // Output that cannot be written is told at the end; the log need not run for it.
    if (!WriteOutput(fmt::format("\n$ acidcom log --device {} --count 3 --interval 0.5s\n", device)))
        return ExitFailure;
    LogPlan plan;
    plan.meters = {&driver};
    plan.columns = columns;
    // The interval and the count repeat the command printed above, --interval 0.5s and --count 3,
    // so they must change together.
    plan.intervalMs = 500;
    plan.count = 3;
    const int logStatus = LogReadings(plan, Name, stdout);
    // The reading's failure wins over the log's result: a status of 1 from the reading and 0 from
    // the log gives 1.
    return status != ExitOk ? status : logStatus;
}

int RunDemo() {
    std::string device, error;
    // The meter starts first because it fills in device, which the choice needs before the driver
    // is loaded.
    DemoMeter* meter = StartDemoMeter(device, error);
    if (meter == nullptr)
        return Failure(Name, "cannot start the simulated meter: " + error);
    DriverChoice choice;
    choice.port = DemoPort;
    choice.device = device;
    // WithDriver has unloaded the driver when it returns, so the meter is stopped after its last
    // user is gone, whether or not the load or the readings succeeded.
    const int status = WithDriver(
        Name, choice, [&](const Driver& driver) { return Demonstrate(driver, device); }, DriverUse::Readings);
    StopDemoMeter(meter);
    return status;
}

const CommandHelp Help{
    .name = "demo",
    .summary = "read and log a simulated meter through " ACIDCOM_DEMO_DRIVER,
    .description = "Show acidcom at work without a meter: start a simulated PHM210 " ACIDCOM_DEMO_METER
                   ", point COM2 at it, load " ACIDCOM_DEMO_DRIVER " as for 'acidcom read', then take one reading and "
                   "a log of 3 rows at 0.5 s and print both.",
    .notes = "See also 'acidcom simulate', which runs the simulated meter for other programs.",
    .exitStatus = "0 when every reading gave a value, 1 when not, 2 for a usage error",
    .examples = {"acidcom demo"},
};

} // namespace

Command SetUpDemo(CLI::App& acidcom) { return {AddCommand(acidcom, Help), RunDemo}; }
