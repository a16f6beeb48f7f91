// SPDX-License-Identifier: MIT
#include "svg_chart.h"

#include "file_name.h"
#include "log_schema.h"
#include "svg_parts.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace {

constexpr double PanelHeight = 200;
constexpr size_t MaxMarkedPoints = 60; // beyond this, dots would blur the line
const char* const Colors[] = {"#1f5fa8", "#7a3b9a", "#c2410c", "#15803d", "#a16207"};
// "Potential (mV)", "COM1 Potential (mV)" in a log of two meters.
std::string AxisLabel(const LogColumn& column) {
    const std::string quantity = QuantityOfUnit(column.unit);
    const std::string label = quantity == column.unit ? column.unit : quantity + " (" + column.unit + ")";
    return column.meter.empty() ? label : column.meter + " " + label;
}

struct TimeAxis {
    double scale; // seconds per unit shown
    const char* unit;
    Ticks ticks;
};

TimeAxis ChooseTimeAxis(double span) {
    TimeAxis axis{1, "s", {}};
    if (span > 3 * 3600)
        axis = {3600, "h", {}};
    else if (span > 180)
        axis = {60, "min", {}};
    // The axis ends with the last reading; the ticks stay within it.
    const double shown = span > 0 ? span / axis.scale : 1;
    axis.ticks = NiceTicks(0, shown, 8);
    axis.ticks.low = 0;
    axis.ticks.high = shown;
    return axis;
}

// "2025-03-14 09:26:53" from the first time as the log wrote it, with "UTC"
// after a time that has no offset from local time.
std::string StartText(const std::string& time) {
    std::string text = time.substr(0, 19);
    if (text.size() > 10)
        text[10] = ' ';
    const size_t zone = time.find_first_of("+-Z", 19);
    return zone == std::string::npos || time[zone] == 'Z' ? text + " UTC" : text;
}

// Where a panel stands and how its readings map onto it.
struct PanelFrame {
    const LogContents& log;
    const std::vector<bool>& breaks;
    const TimeAxis& axis;
    double top;

    double X(double time) const {
        return PageLeft + (time - log.times.front()) / (axis.ticks.high * axis.scale) * PlotWidth;
    }
};

// The frame, the value axis label and the grid lines of the time axis, with
// their labels under the last panel.
std::string PanelBackground(const PanelFrame& frame, const LogColumn& column, const char* color, bool lastPanel) {
    const double top = frame.top, middle = top + PanelHeight / 2;
    std::string svg = fmt::format("<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\" fill=\"#fbfbfd\" "
                                  "stroke=\"#9ca3af\"/>\n",
                                  PageLeft, top, PlotWidth, PanelHeight);
    // The value axis label, turned to run along the axis.
    svg += fmt::format("<text x=\"24\" y=\"{0:.2f}\" transform=\"rotate(-90 24 {0:.2f})\" text-anchor=\"middle\" "
                       "font-size=\"14\" fill=\"{1}\">{2}</text>\n",
                       middle, color, Escaped(AxisLabel(column)));
    const Ticks& ticks = frame.axis.ticks;
    for (int k = 0; k * ticks.step <= ticks.high * (1 + 1e-9); ++k) {
        const double tick = k * ticks.step;
        const double px = frame.X(frame.log.times.front() + tick * frame.axis.scale);
        svg += Line(px, top, px, top + PanelHeight, "#e5e7eb");
        if (lastPanel)
            svg += fmt::format("<text x=\"{:.2f}\" y=\"{:.2f}\" text-anchor=\"middle\" font-size=\"12\">{}</text>\n",
                               px, top + PanelHeight + 18, TickLabel(tick, ticks.decimals));
    }
    for (size_t i = 0; i < frame.log.times.size(); ++i) {
        if (!frame.log.restarted[i])
            continue;
        const double px = frame.X(frame.log.times[i]);
        const bool labelLeft = px > PageLeft + PlotWidth * 0.8; // near the right edge the label goes before the line
        svg +=
            fmt::format("<line class=\"restart\" x1=\"{0:.2f}\" y1=\"{1:.2f}\" x2=\"{0:.2f}\" y2=\"{2:.2f}\" "
                        "stroke=\"#6b7280\" stroke-dasharray=\"6 4\"/>\n"
                        "<text x=\"{3:.2f}\" y=\"{4:.2f}\" text-anchor=\"{5}\" font-size=\"11\" "
                        "fill=\"#6b7280\">restarted</text>\n",
                        px, top, top + PanelHeight, labelLeft ? px - 4 : px + 4, top + 13, labelLeft ? "end" : "start");
    }
    return svg;
}

// The value axis around the readings, and the readings: a polyline per run
// of values (a row without value, a restart or a gap breaks the line), dots
// when they are few.
std::string PanelReadings(const PanelFrame& frame, const std::vector<double>& values, double low, double high,
                          const char* color) {
    // A flat line still gets an axis a unit wide around it.
    const double pad = high > low ? (high - low) * 0.08 : std::max(std::fabs(high) * 0.02, 0.5);
    const Ticks ticks = NiceTicks(low - pad, high + pad, 5);
    const double top = frame.top;
    auto y = [&](double v) { return top + PanelHeight - (v - ticks.low) / (ticks.high - ticks.low) * PanelHeight; };
    std::string svg;
    for (int k = 0; ticks.low + k * ticks.step <= ticks.high + ticks.step / 2; ++k) {
        const double tick = ticks.low + k * ticks.step;
        svg += Line(PageLeft, y(tick), PageLeft + PlotWidth, y(tick), "#e5e7eb") +
               Line(PageLeft - 5, y(tick), PageLeft, y(tick), "#6b7280");
        svg += fmt::format("<text x=\"{:.2f}\" y=\"{:.2f}\" text-anchor=\"end\" font-size=\"12\">{}</text>\n",
                           PageLeft - 8, y(tick) + 4, TickLabel(tick, ticks.decimals));
    }
    std::string points;
    size_t count = 0;
    auto dot = [&](size_t i) {
        return fmt::format("<circle cx=\"{:.2f}\" cy=\"{:.2f}\" r=\"3\" fill=\"{}\"/>\n", frame.X(frame.log.times[i]),
                           y(values[i]), color);
    };
    auto endLine = [&](size_t end) {
        // A reading alone between two breaks would be a line of no length.
        if (count == 1 && values.size() > MaxMarkedPoints)
            svg += dot(end - 1);
        if (!points.empty())
            svg +=
                fmt::format("<polyline class=\"series\" points=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"2\" "
                            "stroke-linejoin=\"round\"/>\n",
                            points, color);
        points.clear();
        count = 0;
    };
    for (size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i]) || frame.breaks[i])
            endLine(i);
        if (std::isfinite(values[i])) {
            points += fmt::format("{:.2f},{:.2f} ", frame.X(frame.log.times[i]), y(values[i]));
            ++count;
        }
    }
    endLine(values.size());
    for (size_t i = 0; values.size() <= MaxMarkedPoints && i < values.size(); ++i) {
        if (std::isfinite(values[i]))
            svg += dot(i);
    }
    return svg;
}

std::string Panel(const PanelFrame& frame, size_t column, bool lastPanel) {
    const std::vector<double>& values = frame.log.values[column];
    const double top = frame.top;
    const char* color = Colors[column % std::size(Colors)];
    double low = INFINITY, high = -INFINITY;
    for (double v : values) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    const std::string readings =
        std::isfinite(low) ? PanelReadings(frame, values, low, high, color)
                           : fmt::format("<text x=\"{:.2f}\" y=\"{:.2f}\" text-anchor=\"middle\" font-size=\"14\" "
                                         "fill=\"#6b7280\">no value in this log</text>\n",
                                         PageLeft + PlotWidth / 2, top + PanelHeight / 2);
    return "<g class=\"panel\">\n" + PanelBackground(frame, frame.log.columns[column], color, lastPanel) + readings +
           "</g>\n";
}

// The rows with a value in one column at least: a row without any is no reading to count.
size_t RowsWithValue(const LogContents& log) {
    size_t rows = 0;
    for (size_t row = 0; row < log.times.size(); ++row)
        rows += std::any_of(log.values.begin(), log.values.end(),
                            [row](const std::vector<double>& column) { return !std::isnan(column[row]); });
    return rows;
}

// "12 readings from 2026-12-22 06:36:20 UTC · /dev/ttyUSB0 · 2 late readings left out".
std::string Subtitle(const LogContents& log, const std::string& start) {
    const size_t readings = RowsWithValue(log);
    std::string subtitle = fmt::format("{} {} from {}", readings, readings == 1 ? "reading" : "readings", start);
    const auto device = log.metadata.find("device");
    if (device != log.metadata.end() && !device->second.empty())
        subtitle += " \xC2\xB7 " + device->second;
    if (log.lateRows > 0)
        subtitle +=
            fmt::format(" \xC2\xB7 {} late {} left out", log.lateRows, log.lateRows == 1 ? "reading" : "readings");
    return subtitle;
}

} // namespace

std::string RenderChart(const LogContents& log, const std::vector<size_t>& panels, const std::string& title) {
    const double height = PageTop + panels.size() * PanelHeight + (panels.size() - 1) * PanelGap + PageBottom;
    const TimeAxis axis = ChooseTimeAxis(log.times.back() - log.times.front());
    const std::vector<bool> breaks = LineBreaks(log);
    const std::string start = StartText(log.timeTexts.front());
    std::string svg = SvgHead(PageWidth, height, title, Subtitle(log, start), PageLeft);
    for (size_t k = 0; k < panels.size(); ++k)
        svg += Panel({log, breaks, axis, PageTop + k * (PanelHeight + PanelGap)}, panels[k], k + 1 == panels.size());
    svg += fmt::format(
        "<text x=\"{:.2f}\" y=\"{:.2f}\" text-anchor=\"middle\" font-size=\"14\">Time since {} ({})</text>\n"
        "</svg>\n",
        PageLeft + PlotWidth / 2, height - 14, Escaped(start), axis.unit);
    return svg;
}

std::vector<bool> LineBreaks(const LogContents& log) {
    std::vector<double> steps;
    for (size_t i = 1; i < log.times.size(); ++i) {
        if (!log.restarted[i] && log.times[i] > log.times[i - 1])
            steps.push_back(log.times[i] - log.times[i - 1]);
    }
    double usual = INFINITY;
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        usual = steps[steps.size() / 2];
    }
    std::vector<bool> breaks(log.times.size(), false);
    for (size_t i = 1; i < log.times.size(); ++i)
        breaks[i] = log.restarted[i] || log.times[i] - log.times[i - 1] > GapIntervals * usual;
    return breaks;
}

std::string ChartTitle(const LogContents& log, const std::string& path) {
    const auto title = log.metadata.find(Metadata.title);
    return title != log.metadata.end() && !title->second.empty() ? title->second : Utf8Name(FilePath(path).filename());
}
