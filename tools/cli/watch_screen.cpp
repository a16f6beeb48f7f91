// SPDX-License-Identifier: MIT
#include "watch_screen.h"

#include "device_map.h"
#include "local_time.h"
#include "log_time.h"
#include "meter_state.h"
#include "sample_text.h"
#include "text_encoding.h"
#include "trend_line.h"

#include <algorithm>
#include <utility>

#include <fmt/core.h>

namespace {

// Draws the live view as one string of terminal output and keeps the data behind it. StartFrame
// makes a frame with placeholders for the meters, KeepInFrame enters each sample and gives back a
// line of text for it, and DrawFrame only reads the frame, so it can redraw at any time, also
// before the first sample. It chooses large digits or one compact line per channel by the
// terminal's size, then fits the lines to its width and height. Widths are counted in characters,
// not bytes, since the text is UTF-8.
constexpr size_t TrendCapacity = 400;    // cells of the trend line on the widest terminal we draw for
constexpr size_t MinMaxColumns = 20;     // "min -123.4  max 99.9"
constexpr size_t CompactNowColumns = 14; // "no value", "-123.4 mV"

// Columns of a UTF-8 text: every character that the view draws takes one.
size_t Width(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: the middle dot, two
    // bytes, counts as 1.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Cuts before the first character past the limit, never inside one: "a·bc" cut to 2 columns gives
// "a·", which is 3 bytes.
std::string Cut(const std::string& text, size_t columns) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((text[i] & 0xC0) != 0x80 && seen++ == columns)
            return text.substr(0, i);
    }
    return text;
}

std::string Pad(const std::string& text, size_t columns) {
    // The min keeps the unsigned difference from wrapping round when the text is wider than the
    // column; such a text stays whole and pushes the rest of its line to the right.
    return text + std::string(columns - std::min(columns, Width(text)), ' ');
}

// "--" for no value, and for the minimum of a channel that gave none yet.
std::string Shown(double value, int decimals) {
    return std::isfinite(value) && HasValue(value) ? FormatNumber(value, decimals) : "--";
}

double ValueOf(const WatchFrame& frame, size_t column) {
    // StartFrame sets no values, so there is nothing to index until KeepInFrame has run once.
    return frame.values.empty() ? ACIDCOM_NO_VALUE : frame.values[column];
}

int DecimalsOf(const WatchFrame& frame, size_t column) {
    return column < frame.decimals.size() ? frame.decimals[column] : -1;
}

std::string NameOf(const WatchFrame& frame, const Column& column) {
    // With several meters the port tells apart channels of the same name. With one, the quantity
    // leads and the name follows in brackets, unless both are the same word.
    if (frame.meters.size() > 1)
        return fmt::format("COM{} {}", column.driver->port, column.name);
    return column.quantity == column.name ? column.name : column.quantity + " (" + column.name + ")";
}

std::string NowText(const WatchFrame& frame, size_t column) {
    const double value = ValueOf(frame, column);
    return HasValue(value) ? FormatNumber(value, DecimalsOf(frame, column)) + " " + frame.columns[column].name
                           : "no value";
}

std::string MinMaxText(const Track& track) {
    return fmt::format("min {}  max {}", Shown(track.low, track.decimals), Shown(track.high, track.decimals));
}

std::string Trend(const Track& track, size_t cells) {
    // Only the newest cells are drawn, and TrendLine scales to these alone, so the lowest block
    // need not be the minimum that MinMaxText shows for the channel.
    const size_t shown = std::min(cells, track.recent.size());
    return TrendLine(std::vector<double>(track.recent.end() - static_cast<std::ptrdiff_t>(shown), track.recent.end()));
}

// Parts joined by a middle dot, after the indent; empty parts left out.
std::string Joined(const std::vector<std::string>& parts) {
    std::string line;
    for (const std::string& part : parts) {
        if (!part.empty())
            line += (line.empty() ? "  " : " \xC2\xB7 ") + part;
    }
    return line;
}

// The first form that fits in width; else as many whole words of the last.
std::string Fitted(const std::vector<std::vector<std::string>>& forms, size_t width) {
    for (const std::vector<std::string>& form : forms) {
        if (Width(Joined(form)) <= width)
            return Joined(form);
    }
    std::string line = Joined(forms.back());
    // Each turn drops the last space and what follows it. The indent counts as spaces too, so even
    // a very narrow width ends the loop.
    while (Width(line) > width)
        line.erase(line.find_last_of(' '));
    return line;
}

// The forms of a meter's line, after the words before them: the device goes
// first, then the word "meter", then the port.
std::vector<std::vector<std::string>> Forms(const std::vector<std::string>& before, const MeterLine& meter) {
    // From longest to shortest, as Fitted takes the first that fits. With the title, "COM2
    // /dev/ttyUSB0" and the placeholders of StartFrame, the forms take 55, 45, 32, 25 and, for the
    // title alone, 15 columns.
    std::vector<std::vector<std::string>> forms;
    for (const std::vector<std::string>& words : {std::vector<std::string>{meter.name, meter.state},
                                                  {meter.name, meter.brief},
                                                  {meter.port, meter.brief},
                                                  {meter.brief}}) {
        forms.push_back(before);
        forms.back().insert(forms.back().end(), words.begin(), words.end());
    }
    forms.push_back(before);
    return forms;
}

std::vector<std::string> MeterLines(const WatchFrame& frame, size_t width) {
    const std::string title = "acidcom watch";
    // A single meter shares the line of the title; several get a line each below it.
    if (frame.meters.size() == 1)
        return {Fitted(Forms({title}, frame.meters[0]), width)};
    std::vector<std::string> lines{Fitted({{title}}, width)};
    for (const MeterLine& meter : frame.meters)
        lines.push_back(Fitted(Forms({}, meter), width));
    return lines;
}

struct Layout {
    size_t name = 0;   // columns of the names
    size_t digits = 0; // of the large digits
};

Layout Measure(const WatchFrame& frame) {
    Layout layout;
    for (size_t i = 0; i < frame.columns.size(); ++i) {
        // The 2 is the gap between the longest name and what follows it.
        layout.name = std::max(layout.name, Width(NameOf(frame, frame.columns[i])) + 2);
        // The first row is enough, as the three rows of a glyph are equally wide. The text "7.42"
        // takes 4 * 3 + 3 = 15 columns. The width follows the current values, so the text at the
        // right can shift between frames.
        layout.digits = std::max(layout.digits, Width(BigDigits(Shown(ValueOf(frame, i), DecimalsOf(frame, i)))[0]));
    }
    return layout;
}

// Three lines per channel, a blank one between two.
std::vector<std::string> LargeChannels(const WatchFrame& frame, const Layout& layout, size_t width) {
    // The indent, the names, the digits and a gap of 3. DrawFrame calls this only when left +
    // MinMaxColumns fits in width, so width - left below cannot wrap round.
    const size_t left = 2 + layout.name + layout.digits + 3;
    std::vector<std::string> lines;
    for (size_t i = 0; i < frame.columns.size(); ++i) {
        const std::vector<std::string> big = BigDigits(Shown(ValueOf(frame, i), DecimalsOf(frame, i)));
        const std::string right[] = {"now " + NowText(frame, i), MinMaxText(frame.tracks[i]),
                                     Trend(frame.tracks[i], width - left)};
        if (i > 0)
            lines.emplace_back();
        for (int row = 0; row < 3; ++row)
            lines.push_back("  " + Pad(row == 0 ? NameOf(frame, frame.columns[i]) : "", layout.name) +
                            Pad(big[row], layout.digits) + "   " + right[row]);
    }
    return lines;
}

std::vector<std::string> CompactChannels(const WatchFrame& frame, const Layout& layout, size_t width) {
    // Unlike in LargeChannels, left may exceed width here; the trend then gets no cells and
    // DrawFrame cuts the line. With names of 4 columns left is 42, so a width of 79 leaves 37
    // cells.
    const size_t left = 2 + layout.name + CompactNowColumns + MinMaxColumns + 2;
    std::vector<std::string> lines;
    for (size_t i = 0; i < frame.columns.size(); ++i)
        lines.push_back("  " + Pad(NameOf(frame, frame.columns[i]), layout.name) +
                        Pad(NowText(frame, i), CompactNowColumns) + Pad(MinMaxText(frame.tracks[i]), MinMaxColumns) +
                        "  " + Trend(frame.tracks[i], width > left ? width - left : 0));
    return lines;
}

std::string StatusLine(const WatchFrame& frame) {
    // Before the first sample the frame has no time to show.
    if (frame.readings == 0)
        return "  no reading yet \xC2\xB7 q or Ctrl-C quits";
    return fmt::format("  {} {}, last at {} \xC2\xB7 q or Ctrl-C quits", frame.readings,
                       frame.readings == 1 ? "reading" : "readings", LocalTimeWithZone(frame.time));
}

// The lines above the status line, in that many rows at most: the blank
// lines go first, then the lines at the bottom.
void FitHeight(std::vector<std::string>& lines, size_t rows) {
    if (lines.size() > rows)
        lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    // Only ever shortens; DrawFrame does the filling up.
    lines.resize(std::min(lines.size(), rows));
}

// "COM2 /dev/ttyUSB0"; empty when the driver names no port.
std::string MeterName(const Driver& driver) {
    return driver.port ? fmt::format("COM{} {}", driver.port, Printable(DeviceOfPort(driver.port))) : "";
}

} // namespace

WatchFrame StartFrame(const std::vector<const Driver*>& drivers, std::vector<Column> columns) {
    WatchFrame frame;
    frame.columns = std::move(columns);
    frame.tracks.resize(frame.columns.size());
    // One entry per driver, in the order of drivers: KeepInFrame finds a meter's entry by the same
    // index.
    for (const Driver* driver : drivers)
        frame.meters.push_back({MeterName(*driver), driver->port ? fmt::format("COM{}", driver->port) : "",
                                "asking the meter\xE2\x80\xA6", "asking\xE2\x80\xA6"});
    return frame;
}

void KeepSample(std::vector<Track>& tracks, const Sample& sample) {
    for (size_t i = 0; i < tracks.size(); ++i) {
        const double value = sample.values[i];
        Track& track = tracks[i];
        // A missing value still takes a cell, drawn as a space, so that the trends of all channels
        // stay in step.
        track.recent.push_back(HasValue(value) ? value : NAN);
        // The 401st value pushes out the oldest. low and high are not taken back with it: they
        // cover all samples kept so far.
        if (track.recent.size() > TrendCapacity)
            track.recent.pop_front();
        if (HasValue(value)) {
            track.low = std::min(track.low, value);
            track.high = std::max(track.high, value);
            // Taken only along with a value, so a sample without one leaves the minimum and
            // maximum in their last format.
            track.decimals = DecimalsOf(sample, i);
        }
    }
}

std::string DrawFrame(const WatchFrame& frame, TerminalSize size) {
    // One column stays free, because erasing to the end of the line with the cursor in the last
    // column would take the character there. The lower bound of 2 keeps the width at 1 or more.
    const size_t width = static_cast<size_t>(std::max(size.columns, 2)) - 1;
    const size_t rows = static_cast<size_t>(std::max(size.rows, 1));
    std::vector<std::string> lines = MeterLines(frame, width);
    lines.emplace_back();
    const Layout layout = Measure(frame);
    // A channel takes three rows and a blank one between two, so 4n - 1; the 2 are the blank line
    // below and the status line. One meter with two channels needs 2 + 7 + 2 = 11 rows.
    const size_t largeRows = lines.size() + 4 * frame.columns.size() - 1 + 2;
    const bool large = largeRows <= rows && 2 + layout.name + layout.digits + 3 + MinMaxColumns <= width;
    const std::vector<std::string> channels =
        large ? LargeChannels(frame, layout, width) : CompactChannels(frame, layout, width);
    lines.insert(lines.end(), channels.begin(), channels.end());
    lines.emplace_back();
    // Shortened first, then filled with empty lines to the same height, which puts the status line
    // on the last row. With a single row only the status line is left.
    FitHeight(lines, rows - 1);
    lines.resize(rows - 1); // the status line on the last row
    lines.push_back(StatusLine(frame));
    // Starts at the top left and writes over the old picture instead of clearing it first, which
    // would flicker. Each line erases its own rest.
    std::string screen = "\x1b[H";
    // No line break after the last line, as it would scroll the screen by one row.
    for (size_t i = 0; i < lines.size(); ++i)
        screen += Cut(lines[i], width) + (i + 1 < lines.size() ? "\x1b[K\r\n" : "\x1b[K");
    return screen + "\x1b[J";
}

// Takes the same drivers in the same order as StartFrame did, and a sample with a value for each
// column. The meters' texts replace the placeholders, and the same states go into the returned
// line.
std::string KeepInFrame(WatchFrame& frame, const std::vector<const Driver*>& drivers, const Sample& sample) {
    KeepSample(frame.tracks, sample);
    frame.values = sample.values;
    frame.decimals = sample.decimals;
    frame.time = sample.time;
    ++frame.readings;
    std::string states;
    for (size_t i = 0; i < drivers.size(); ++i) {
        const std::string state = MeterState(*drivers[i], frame.columns, sample);
        frame.meters[i].state = "meter " + state;
        frame.meters[i].brief = state;
        // With one meter the state stands alone; with more, each follows its port, two spaces
        // apart.
        states += drivers.size() == 1 ? state : fmt::format("{}COM{} {}", i ? "  " : "", drivers[i]->port, state);
    }
    return fmt::format("{}  {}  {}\n", WriteLogTime(sample.time), states, TextValues(frame.columns, sample));
}
