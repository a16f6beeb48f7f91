/*
 * Builds an SVG chart as one string, from top to bottom. RenderChart sizes the page, chooses a
 * single time axis from the first and last times, writes the heading and then has Panel append a
 * framed plot for each column. Panel scales its own value axis with NiceTicks, while the time axis
 * is handed in, so that the panels line up. Text from the log or the caller goes through Escaped,
 * and coordinates through Number.
 */
#include "svg_chart.h"

#include "sample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Lengths are in viewBox units. The plot between the margins is 960 - 96 - 32 = 832 wide.
constexpr double Width = 960;
constexpr double Left = 96;
constexpr double Right = 32;
constexpr double Top = 84;
constexpr double PanelHeight = 200;
constexpr double PanelGap = 28;
constexpr double Bottom = 64;
constexpr size_t MaxMarkedPoints = 60; // beyond this, dots would blur the line
const char* const Colors[] = {"#1f5fa8", "#7a3b9a", "#c2410c", "#15803d", "#a16207"};

// Makes text fit for element content and for attributes in double quotes; a single quote passes
// unchanged, so the result does not suit attributes quoted that way.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Tick positions at 1, 2 or 5 times a power of ten, about count of them,
// covering [low, high].
struct Ticks {
    double low, high, step;
    int decimals;
};

Ticks NiceTicks(double low, double high, int count) {
    const double raw = (high - low) / count;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (raw <= step)
            break;
    }
    // The small addition keeps a step that is an exact power of ten from gaining a decimal when
    // its logarithm comes out just below the whole number.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    // The same tolerance keeps a bound that already lies on a tick from moving outwards by a whole
    // step through rounding error.
    return {std::floor(low / step + 1e-9) * step, std::ceil(high / step - 1e-9) * step, step, decimals};
}

// A tick meant to be zero can come out as a tiny negative number, which would print as "-0.0"; it
// is replaced by plain zero.
std::string TickLabel(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value) < 1e-12 ? 0.0 : value);
    return text;
}

std::string AxisLabel(const std::string& name) {
    const std::string quantity = QuantityOfUnit(name);
    return quantity == name ? name : quantity + " (" + name + ")";
}

// The ticks are in the unit shown, the log's times in seconds: multiply a tick by scale before
// placing it.
struct TimeAxis {
    double scale; // seconds per unit shown
    const char* unit;
    Ticks ticks;
};

// Both limits are exclusive: 180 s is still shown in seconds, while 600 s becomes 10 min with a
// tick every 2. A log without any span gets an axis one second long, which keeps the later
// division by the span valid.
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
    // NiceTicks rounded this up to a whole step. For 45 s the step is 10 and the bound 50; set
    // back to 45, the last tick drawn is 40.
    axis.ticks.high = shown;
    return axis;
}

// "2025-03-14 09:26:53" from the first time as the log wrote it.
std::string StartText(const std::string& time) {
    // Nineteen characters reach to the whole seconds, so fractions and whatever follows are
    // dropped. A shorter text is kept as it is.
    std::string text = time.substr(0, 19);
    if (text.size() > 10)
        text[10] = ' ';
    return text;
}

// Appends one complete group to svg, drawn back to front: frame, grid, line, dots. Later elements
// cover earlier ones in SVG, so the readings must come after the grid.
void Panel(std::string& svg, const LogTable& table, size_t column, double top, const TimeAxis& axis, bool lastPanel) {
    const double plotWidth = Width - Left - Right;
    const double xSpan = axis.ticks.high * axis.scale;
    auto x = [&](double t) { return Left + (t - table.times.front()) / xSpan * plotWidth; };
    const std::vector<double>& values = table.columns[column];
    const char* color = Colors[column % std::size(Colors)];

    // Only finite values count towards the range. If there are none, low stays infinite, which is
    // how the empty panel is recognised below.
    double low = INFINITY, high = -INFINITY;
    for (double v : values) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    svg += "<g class=\"panel\">\n";
    svg += "<rect x=\"" + Number(Left) + "\" y=\"" + Number(top) + "\" width=\"" + Number(plotWidth) + "\" height=\"" +
           Number(PanelHeight) + "\" fill=\"#fbfbfd\" stroke=\"#9ca3af\"/>\n";
    // The value axis label, turned to run along the axis.
    const double middle = top + PanelHeight / 2;
    svg += "<text x=\"24\" y=\"" + Number(middle) + "\" transform=\"rotate(-90 24 " + Number(middle) +
           ")\" text-anchor=\"middle\" font-size=\"14\" fill=\"" + color + "\">" +
           Escaped(AxisLabel(table.names[column])) + "</text>\n";

    // Each tick is computed from k rather than by adding steps up, so errors do not accumulate;
    // the slack keeps a tick that falls on the end of the axis.
    for (int k = 0; k * axis.ticks.step <= axis.ticks.high * (1 + 1e-9); ++k) {
        const double tick = k * axis.ticks.step;
        const double px = x(table.times.front() + tick * axis.scale);
        svg += "<line x1=\"" + Number(px) + "\" y1=\"" + Number(top) + "\" x2=\"" + Number(px) + "\" y2=\"" +
               Number(top + PanelHeight) + "\" stroke=\"#e5e7eb\"/>\n";
        if (lastPanel)
            svg += "<text x=\"" + Number(px) + "\" y=\"" + Number(top + PanelHeight + 18) +
                   "\" text-anchor=\"middle\" font-size=\"12\">" + TickLabel(tick, axis.ticks.decimals) + "</text>\n";
    }
    // Placed after the time grid so that an empty panel still lines up with the others and, when
    // last, carries the time labels. It closes the group itself before leaving.
    if (!std::isfinite(low)) {
        svg += "<text x=\"" + Number(Left + plotWidth / 2) + "\" y=\"" + Number(middle) +
               "\" text-anchor=\"middle\" font-size=\"14\" fill=\"#6b7280\">no value in this log</text>\n</g>\n";
        return;
    }
    // A flat line still gets an axis a unit wide around it.
    const double pad = high > low ? (high - low) * 0.08 : std::max(std::fabs(high) * 0.02, 0.5);
    // Readings from 4 to 5 are padded to 3.92 and 5.08, giving an axis from 3.5 to 5.5. The
    // padding is above zero for a flat line too, so NiceTicks gets a real range.
    const Ticks ticks = NiceTicks(low - pad, high + pad, 5);
    // SVG's y grows downwards, so the value is subtracted from the panel's lower edge.
    auto y = [&](double v) { return top + PanelHeight - (v - ticks.low) / (ticks.high - ticks.low) * PanelHeight; };
    for (int k = 0; ticks.low + k * ticks.step <= ticks.high + ticks.step / 2; ++k) {
        const double tick = ticks.low + k * ticks.step;
        const double py = y(tick);
        svg += "<line x1=\"" + Number(Left) + "\" y1=\"" + Number(py) + "\" x2=\"" + Number(Left + plotWidth) +
               "\" y2=\"" + Number(py) + "\" stroke=\"#e5e7eb\"/>\n";
        svg += "<line x1=\"" + Number(Left - 5) + "\" y1=\"" + Number(py) + "\" x2=\"" + Number(Left) + "\" y2=\"" +
               Number(py) + "\" stroke=\"#6b7280\"/>\n";
        svg += "<text x=\"" + Number(Left - 8) + "\" y=\"" + Number(py + 4) +
               "\" text-anchor=\"end\" font-size=\"12\">" + TickLabel(tick, ticks.decimals) + "</text>\n";
    }
    // The readings; a row without value breaks the line.
    std::string points;
    // Runs one index past the end so that the last stretch is written out as well. Values 4.0,
    // 4.1, none, 4.2 give two polylines.
    for (size_t i = 0; i <= values.size(); ++i) {
        if (i < values.size() && std::isfinite(values[i])) {
            points += Number(x(table.times[i])) + "," + Number(y(values[i])) + " ";
            continue;
        }
        if (!points.empty())
            svg += "<polyline class=\"series\" points=\"" + points + "\" fill=\"none\" stroke=\"" + color +
                   "\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n";
        points.clear();
    }
    // Counts rows, including those without a value: 60 rows get dots, 61 do not.
    if (values.size() <= MaxMarkedPoints) {
        for (size_t i = 0; i < values.size(); ++i) {
            if (std::isfinite(values[i]))
                svg += "<circle cx=\"" + Number(x(table.times[i])) + "\" cy=\"" + Number(y(values[i])) +
                       "\" r=\"3\" fill=\"" + color + "\"/>\n";
        }
    }
    svg += "</g>\n";
}

} // namespace

std::string RenderChart(const LogTable& table, const std::string& title) {
    const size_t panels = table.names.size();
    // Two columns give 84 + 2 * 200 + 28 + 64 = 576.
    const double height = Top + panels * PanelHeight + (panels - 1) * PanelGap + Bottom;
    // Takes the first and last rows as the ends of the span, so the rows must be in time order.
    const TimeAxis axis = ChooseTimeAxis(table.times.back() - table.times.front());
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(Width) + "\" height=\"" + Number(height) +
           "\" viewBox=\"0 0 " + Number(Width) + " " + Number(height) +
           "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" fill=\"#111827\">\n";
    svg += "<title>" + Escaped(title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + Number(Left) + "\" y=\"32\" font-size=\"20\" font-weight=\"bold\">" + Escaped(title) +
           "</text>\n";
    std::string subtitle = std::to_string(table.times.size()) + (table.times.size() == 1 ? " reading" : " readings") +
                           " from " + StartText(table.timeTexts.front());
    const auto device = table.metadata.find("device");
    if (device != table.metadata.end() && !device->second.empty())
        subtitle += " \xC2\xB7 " + device->second;
    svg += "<text x=\"" + Number(Left) + "\" y=\"56\" font-size=\"13\" fill=\"#4b5563\">" + Escaped(subtitle) +
           "</text>\n";
    for (size_t column = 0; column < panels; ++column)
        Panel(svg, table, column, Top + column * (PanelHeight + PanelGap), axis, column + 1 == panels);
    svg += "<text x=\"" + Number(Left + (Width - Left - Right) / 2) + "\" y=\"" + Number(height - 14) +
           "\" text-anchor=\"middle\" font-size=\"14\">Time since " + Escaped(StartText(table.timeTexts.front())) +
           " (" + axis.unit + ")</text>\n";
    svg += "</svg>\n";
    return svg;
}
