/*
 * Shows a meter live: a sample is taken at a set interval and drawn as a full screen on a
 * terminal, or written as one plain line per reading elsewhere. SetUpWatch binds the options and
 * returns the action that leads, through WithDriver, to the loop in Watch. There each sample
 * passes DropLateValues, is added to the tracks, and then goes to the output. Columns, tracks and
 * the values of a sample share one index, so their order must agree. The loop ends on a quit
 * request, at the chosen count or after a failed write.
 */
#include "command_line.h"
#include "commands.h"
#include "device_map.h"
#include "live_terminal.h"
#include "log_time.h"
#include "option_checks.h"
#include "output_format.h"
#include "read_command.h"
#include "trend_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>

#include <fmt/core.h>

namespace {

const std::string Name = "acidcom watch";
constexpr size_t TrendLength = 48; // the readings that the trend line shows

struct WatchOptions {
    DriverChoice driver;
    long long intervalMs = 1000;
    long long count = 0; // 0: until q
};

// What the view keeps of one channel.
struct Track {
    std::deque<double> recent; // NaN for a reading without value
    // Start values that the first reading replaces: 7.2 makes both of them 7.2. Until then they
    // are infinite, which Shown prints as "--".
    double low = INFINITY, high = -INFINITY;
};

// Answering when a channel gave a value; else unplugged when the device
// node is gone, silent when it is there (or is a device server).
std::string MeterState(const Driver& driver, const Sample& sample) {
    if (std::any_of(sample.values.begin(), sample.values.end(), HasValue))
        return "answering";
    const std::string device = driver.port ? DeviceOfPort(driver.port) : "";
    std::error_code error;
    // Only a path that was looked up and not found counts as gone. A lookup that itself fails sets
    // error and leaves the meter silent; error is tested last because exists has to fill it first.
    const bool gone =
        !device.empty() && device.find("://") == std::string::npos && !std::filesystem::exists(device, error) && !error;
    return gone ? "unplugged" : "silent";
}

// Adds one sample to the tracks. The values are read by the index of the tracks without a check,
// so the sample needs at least as many of them.
void Keep(std::vector<Track>& tracks, const Sample& sample) {
    for (size_t i = 0; i < tracks.size(); ++i) {
        const double value = sample.values[i];
        Track& track = tracks[i];
        track.recent.push_back(HasValue(value) ? value : NAN);
        if (track.recent.size() > TrendLength)
            track.recent.pop_front();
        // The extremes cover the whole run, not only the trend: a peak in reading 1 drops out of
        // recent at reading 49 but stays in high.
        if (HasValue(value)) {
            track.low = std::min(track.low, value);
            track.high = std::max(track.high, value);
        }
    }
}

std::string Shown(double value) { return std::isfinite(value) ? FormatNumber(value) : "--"; }

// Three lines per channel: its value in large digits with its name, the
// minimum and maximum so far, and its trend.
std::string ChannelBlock(const Column& column, const Track& track, double value) {
    // Three rows are taken from BigDigits, one for each line below. Only the first line carries
    // the name; the others pad an empty string to the same 18 columns so that the digits stay
    // aligned.
    const std::vector<std::string> big = BigDigits(HasValue(value) ? FormatNumber(value) : "--");
    const std::string name = column.quantity == column.name ? column.name : column.quantity + " (" + column.name + ")";
    const std::string now = HasValue(value) ? FormatNumber(value) + " " + column.name : "no value";
    return fmt::format("  {:<18}{}   now {}\n", name, big[0], now) +
           fmt::format("  {:<18}{}   min {}  max {}\n", "", big[1], Shown(track.low), Shown(track.high)) +
           fmt::format("  {:<18}{}   {}\n\n", "", big[2],
                       TrendLine(std::vector<double>(track.recent.begin(), track.recent.end())));
}

std::string Screen(const Driver& driver, const std::vector<Column>& columns, const std::vector<Track>& tracks,
                   const Sample& sample, long long readings) {
    const std::string device = driver.port ? fmt::format("COM{} {}", driver.port, DeviceOfPort(driver.port)) : "";
    // Moves the cursor to the top left and clears the screen, so that a shorter frame leaves
    // nothing of the one before.
    std::string screen = fmt::format("\x1b[H\x1b[2J  acidcom watch \xC2\xB7 {} \xC2\xB7 meter {}\n\n", device,
                                     MeterState(driver, sample));
    for (size_t i = 0; i < columns.size(); ++i)
        screen += ChannelBlock(columns[i], tracks[i], sample.values[i]);
    // Ends without a newline, which could scroll the top line away when the frame fills the
    // terminal.
    return screen + fmt::format("  {} {}, last at {}   q or Ctrl-C quits", readings,
                                readings == 1 ? "reading" : "readings", WriteLogTime(sample.time));
}

int Watch(const Driver& driver, const WatchOptions& options) {
    const std::vector<Column> columns = DescribeChannels(driver, AllChannels);
    const bool screen = isatty(STDOUT_FILENO);
    std::vector<Track> tracks(columns.size());
    LiveTerminal terminal(screen);
    auto next = std::chrono::steady_clock::now();
    LateReplies replies;
    // Counts from 1, so that a count of 0 never equals it and sets no limit.
    for (long long readings = 1; !terminal.QuitRequested(); ++readings) {
        Sample sample = TakeSample(columns, replies);
        // Has to come before Keep: a value dropped here must reach neither the trend nor the
        // extremes.
        DropLateValues(sample);
        Keep(tracks, sample);
        const std::string state = MeterState(driver, sample);
        const bool written = WriteOutput(
            screen ? Screen(driver, columns, tracks, sample, readings)
                   : fmt::format("{}  {}  {}\n", WriteLogTime(sample.time), state, TextValues(columns, sample)));
        // Counted from the previous deadline, not from now, so that the time spent on reading does
        // not add up: at 1000 ms, a reading of 300 ms leaves 700 ms to wait.
        next += std::chrono::milliseconds(options.intervalMs);
        // The wait comes last in the condition, so that none follows the final reading or a failed
        // write.
        if (!written || readings == options.count || terminal.WaitForQuit(next))
            break;
    }
    return ExitOk;
}

const CommandHelp Help{
    .name = "watch",
    .summary = "a live view of the meter on the terminal",
    .description = "Read the meter again and again and show, redrawn in place on the terminal, its three values in "
                   "large digits with their minimum and maximum so far, a trend line of the last readings of each "
                   "channel, and the state of the meter: answering, silent (the device is there, the meter does not "
                   "answer) or unplugged (the device is gone).",
    .notes = "q or Ctrl-C quits and gives the terminal back as it was; so do SIGTERM and SIGHUP. When stdout is not a "
             "terminal, each reading is one plain line: time, state, values.",
    .exitStatus = "0 when the view ended, 1 when the driver could not be loaded or the output not written, 2 for a "
                  "usage error",
    .examples = {"acidcom watch --device /dev/ttyUSB0", "acidcom watch --interval 5s --count 3 | tee readings.txt"},
};

} // namespace

Command SetUpWatch(CLI::App& acidcom) {
    CLI::App* watch = AddCommand(acidcom, Help);
    // CLI11 writes the parsed values into these fields after this function has returned. The
    // action below holds a copy of the pointer, which keeps them alive until it runs.
    auto options = std::make_shared<WatchOptions>();
    AddDriverOptions(*watch, options->driver);
    watch->add_option("-i,--interval", options->intervalMs, "time from one reading to the next (default: 1s)")
        ->type_name("TIME")
        ->transform(TimeInMs());
    watch->add_option("-n,--count", options->count, "stop after N readings (default: until q)")
        ->type_name("N")
        ->check(WholeNumber(1));
    return {watch, [options] {
                return WithDriver(
                    Name, options->driver, [&options](const Driver& driver) { return Watch(driver, *options); },
                    DriverUse::Readings);
            }};
}
