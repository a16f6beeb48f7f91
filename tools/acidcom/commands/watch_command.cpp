// SPDX-License-Identifier: MIT
#include "column_hint.h"
#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "live_terminal.h"
#include "log_columns.h"
#include "option_checks.h"
#include "platform_texts.h"
#include "reading_output.h"
#include "reading_thread.h"
#include "watch_screen.h"

#include <cstdlib>
#include <memory>

namespace {

const std::string Name = "acidcom watch";
// How long a quit waits for a reading in progress before the program ends
// without it: an answering meter's, not a silent one's.
constexpr std::chrono::milliseconds QuitGraceMs{20};

// Filled while the command line is parsed and read only when the command runs. A field that no
// option sets keeps its value here.
struct WatchOptions {
    std::vector<DriverChoice> choices;
    long long intervalMs = 1000;
    long long count = 0; // 0: until q
};

// Serves the terminal until the view ends: redraws on each sample and each
// new size, or writes a plain line per sample when stdout is no terminal.
int View(LiveTerminal& terminal, ReadingThread& readings, WatchFrame& frame, const std::vector<const Driver*>& drivers,
         bool screen) {
    // The first frame is drawn before the first wait, so the view stands while the first reading
    // is still out. Plain output has nothing to say until a sample arrives.
    if (screen && !terminal.Show(DrawFrame(frame, terminal.Size())))
        return ExitFailure;
    for (;;) {
        // Quit is looked at before the samples are taken, so readings that wait at that moment are
        // dropped and q never waits for them.
        if (terminal.Wait(readings.Ready()) == TerminalEvent::Quit)
            return ExitOk;
        std::string text;
        // KeepInFrame must run for each sample in both modes, since it also updates the frame. Its
        // text serves the plain output only; on a screen the next step replaces it with one
        // drawing of the whole frame, so three queued samples cost one redraw.
        for (const Sample& sample : readings.Take())
            text += KeepInFrame(frame, drivers, sample);
        if (screen)
            text = DrawFrame(frame, terminal.Size());
        if (!terminal.Show(text))
            return ExitFailure;
        // Asked only after Show, so that the samples taken in this pass are written before a
        // reached count ends the view.
        if (readings.Done())
            return ExitOk;
    }
}

int Watch(const std::vector<const Driver*>& drivers, const WatchOptions& options) {
    WatchFrame frame = StartFrame(drivers, LogColumns(drivers, AllChannels));
    const bool screen = IsTerminal(stdout);
    // Held by pointer so that the terminal can be given back early, on the path below that leaves
    // without running destructors.
    auto terminal = std::make_unique<LiveTerminal>(screen);
    // A silent meter is asked no more within a sample, as `read` does.
    ReadingThread readings(frame.columns, options.intervalMs, options.count,
                           [](const Column& column, const acidcom_reading& reading, long long readingMs) {
                               return WatchColumnAfterTimeout(column, reading, readingMs).silent;
                           });
    const int status = View(*terminal, readings, frame, drivers, screen);
    // False means that a reading is still in progress after the grace time. Returning then would
    // destroy the frame and hand the drivers back to the caller while one of them is still in use.
    if (!readings.Stop(QuitGraceMs)) {
        // A reading that waits for the meter cannot be broken off: the
        // program ends without it, and the port and its lock go with it.
        terminal.reset();
        // _Exit runs no destructors and does not promise to flush stdio, so the terminal is reset
        // first and FinishOutput is called by hand. Its result becomes the exit status.
        std::_Exit(FinishOutput(Name, status));
    }
    return status;
}

// The ACIDCOM_ names among these texts are joined to the literals beside them, so they must be
// macros that expand to string literals; a constant would not compile.
const CommandHelp Help{
    .name = "watch",
    .summary = "a live view of the meter on the terminal",
    .description = "Read the meter again and again and show, redrawn in place on the terminal, its three values in "
                   "large digits with their minimum and maximum so far, a trend line of the last readings of each "
                   "channel as wide as the terminal, and the state of the meter: answering, silent (the device is "
                   "there, the meter does not answer) or unplugged (the device is gone). The view fits the terminal's "
                   "width and height, and refits when the terminal is resized; where the height leaves no room for "
                   "large digits, each channel takes one line. The time of the last reading is local, with its zone.",
    .notes = "q or Ctrl-C quits at once, even while a reading waits for the meter, and gives the terminal back as it "
             "was; so do " ACIDCOM_OTHER_ENDINGS ". A reading is due at every tick of the interval; a tick that passes "
             "while a reading waits for a slow or silent meter is skipped, not made up later. When stdout is not a "
             "terminal, each reading is one plain line: time (UTC, as in the logs), state, values.\n\n"
             "The view takes the alternate screen, with the cursor hidden, and gives back screen, cursor and modes "
             "as they were. It draws at once, with 'asking the meter\xE2\x80\xA6' before the first reading has "
             "ended. The meter is answering when a channel gave a value. The trend line is drawn in block "
             "characters of eight heights, from the lowest reading shown to the highest, and takes the columns left; "
             "a terminal too low or too narrow for large digits gets one line per channel. The status line (the "
             "number of readings, the local time of the last one, how to quit) stays on the last row. A skipped tick "
             "leaves no lines of catch-up behind a silent spell. With --port 1,2 both meters share one view, each "
             "channel and state named by its port.",
    .exitStatus = "0 when the view ended, 1 when the driver could not be loaded or the output not written, 2 for a "
                  "usage error",
    .examples = {"acidcom watch --device " ACIDCOM_EXAMPLE_DEVICE, "acidcom watch --port 1,2",
                 "acidcom watch --interval 5s --count 3 " ACIDCOM_SAVED_OUTPUT},
};

} // namespace

// The parser keeps references to the fields of options and writes to them after this function has
// returned. The shared pointer, copied into the returned action, keeps them alive until the
// command has run.
Command SetUpWatch(CLI::App& acidcom) {
    CLI::App* watch = AddCommand(acidcom, Help);
    auto options = std::make_shared<WatchOptions>();
    AddMetersOptions(*watch, options->choices);
    // The transform works on the text before it is converted to a number, so 5s is stored as 5000.
    watch->add_option("-i,--interval", options->intervalMs, "time from one reading to the next (default: 1s)")
        ->type_name("TIME")
        ->transform(TimeInMs());
    // The least N is 1, so the 0 that means no limit comes only from leaving the option out.
    watch->add_option("-n,--count", options->count, "stop after N readings (default: until q)")
        ->type_name("N")
        ->check(WholeNumber(1));
    // The inner lambda borrows the pointer that the outer one owns, which holds because
    // WithDrivers needs the status from Watch before it can return its own.
    return {watch, [options] {
                return WithDrivers(
                    Name, options->choices,
                    [&options](const std::vector<const Driver*>& drivers) { return Watch(drivers, *options); },
                    DriverUse::Readings);
            }};
}
