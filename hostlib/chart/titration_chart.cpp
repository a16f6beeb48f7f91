// SPDX-License-Identifier: MIT
#include "titration_chart.h"

#include "svg_parts.h"
#include "titration_file.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace {

// Holds for both panels: the page height and the length of the marks count it twice.
constexpr double PanelHeight = 240;
constexpr const char* CurveColor = "#1f5fa8";
constexpr const char* SlopeColor = "#c2410c";
constexpr const char* PointColor = "#15803d";

// A panel's place and the value axis that maps onto it.
struct Frame {
    // The same in both panels, so one volume has one x in each of them.
    Ticks volume;
    double top;
    Ticks value;
    // The axis ends fall on the plot's edges. PlotWidth is 832, so on an axis of 0 to 20 mL, 5 mL
    // stands at 96 + 0.25 * 832 = 304.
    double X(double ml) const { return PageLeft + (ml - volume.low) / (volume.high - volume.low) * PlotWidth; }
    // SVG's y grows downwards, so the value is taken off the panel's bottom edge: value.low lies
    // at top + 240, value.high at top.
    double Y(double v) const { return top + PanelHeight - (v - value.low) / (value.high - value.low) * PanelHeight; }
};

// values must not be empty, as both iterators are read. For pH 3 to 11 the pad is 0.64, so 2.36 to
// 11.64 is covered with step 2, from 2 to 12. Equal values get 0.5 on either side, which gives
// NiceTicks a span above zero.
Ticks ValueTicks(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double pad = *high > *low ? (*high - *low) * 0.08 : 0.5;
    return NiceTicks(*low - pad, *high + pad, 5);
}

// The frame, the grid and the labels of both axes (the volumes under the lower panel only).
std::string Background(const Frame& frame, const std::string& label, const char* color, bool lower) {
    std::string svg =
        fmt::format("<rect x=\"{0:.2f}\" y=\"{1:.2f}\" width=\"{2:.2f}\" height=\"{3:.2f}\" "
                    "fill=\"#fbfbfd\" stroke=\"#9ca3af\"/>\n"
                    "<text x=\"24\" y=\"{4:.2f}\" transform=\"rotate(-90 24 {4:.2f})\" "
                    "text-anchor=\"middle\" font-size=\"14\" fill=\"{5}\">{6}</text>\n",
                    PageLeft, frame.top, PlotWidth, PanelHeight, frame.top + PanelHeight / 2, color, Escaped(label));
    const Ticks& value = frame.value;
    // Each tick is counted from low rather than summed up, so rounding does not build up. The half
    // step lets the last tick in even if it comes out slightly above high, and no further one: 2
    // to 12 by 2 ends at k = 5.
    for (int k = 0; value.low + k * value.step <= value.high + value.step / 2; ++k) {
        const double y = frame.Y(value.low + k * value.step);
        svg += Line(PageLeft, y, PageLeft + PlotWidth, y, "#e5e7eb");
        svg += fmt::format("<text x=\"{:.2f}\" y=\"{:.2f}\" text-anchor=\"end\" font-size=\"12\">{}</text>\n",
                           PageLeft - 8, y + 4, TickLabel(value.low + k * value.step, value.decimals));
    }
    const Ticks& volume = frame.volume;
    for (int k = 0; volume.low + k * volume.step <= volume.high + volume.step / 2; ++k) {
        const double x = frame.X(volume.low + k * volume.step);
        svg += Line(x, frame.top, x, frame.top + PanelHeight, "#e5e7eb");
        if (lower)
            svg += fmt::format("<text x=\"{:.2f}\" y=\"{:.2f}\" text-anchor=\"middle\" font-size=\"12\">{}</text>\n", x,
                               frame.top + PanelHeight + 18, TickLabel(volume.low + k * volume.step, volume.decimals));
    }
    return svg;
}

// ys needs a value for each x, in the same order, as the line joins the points as they come. The
// dots follow the polyline in the document and so lie on top of it.
std::string Series(const Frame& frame, const std::vector<double>& xs, const std::vector<double>& ys,
                   const char* color) {
    std::string points, dots;
    for (size_t i = 0; i < xs.size(); ++i) {
        points += fmt::format("{:.2f},{:.2f} ", frame.X(xs[i]), frame.Y(ys[i]));
        dots += fmt::format("<circle cx=\"{:.2f}\" cy=\"{:.2f}\" r=\"3\" fill=\"{}\"/>\n", frame.X(xs[i]),
                            frame.Y(ys[i]), color);
    }
    return fmt::format("<polyline class=\"series\" points=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"2\" "
                       "stroke-linejoin=\"round\"/>\n{}",
                       points, color, dots);
}

// A dashed line through both panels at the point's volume, labelled with it and its pH.
std::string Marks(const Frame& upper, const std::vector<EquivalencePoint>& points, int phDecimals) {
    std::string svg;
    // 2 * 240 + 28 = 508 below the upper panel's top, which is the lower panel's bottom edge; the
    // line also crosses the gap.
    const double bottom = upper.top + 2 * PanelHeight + PanelGap;
    for (const EquivalencePoint& point : points) {
        // The upper frame's x serves for the lower panel too, because both frames hold the same
        // volume axis.
        const double x = upper.X(point.volume);
        // The limit is 96 + 832 * 0.8 = 761.6; beyond it the text ends 6 left of the line instead
        // of starting 6 right of it.
        const bool labelLeft = x > PageLeft + PlotWidth * 0.8; // near the right edge the label goes before the line
        // The ring sits at the point's pH, which only the upper panel's value axis can place.
        svg += fmt::format("<line class=\"equivalence\" x1=\"{0:.2f}\" y1=\"{1:.2f}\" x2=\"{0:.2f}\" y2=\"{2:.2f}\" "
                           "stroke=\"{3}\" stroke-dasharray=\"6 4\"/>\n"
                           "<circle cx=\"{0:.2f}\" cy=\"{4:.2f}\" r=\"5\" fill=\"none\" stroke=\"{3}\" "
                           "stroke-width=\"2\"/>\n"
                           "<text x=\"{5:.2f}\" y=\"{6:.2f}\" text-anchor=\"{7}\" font-size=\"12\" fill=\"{3}\">"
                           "{8:.2f} mL, pH {9:.{10}f}</text>\n",
                           x, upper.top, bottom, PointColor, upper.Y(point.ph), labelLeft ? x - 6 : x + 6,
                           upper.top + 16, labelLeft ? "end" : "start", point.volume, point.ph, phDecimals);
    }
    return svg;
}

} // namespace

// The first and last volumes span the axis, so volumes must rise from front to back and ph must
// match them one to one. There must be at least one slope, as ValueTicks reads its smallest and
// largest. title and titrant come unescaped.
std::string RenderTitrationChart(const std::vector<double>& volumes, const std::vector<double>& ph,
                                 const std::vector<int>& phDecimals, const std::vector<EquivalencePoint>& points,
                                 const std::string& title, const std::string& titrant) {
    // One number of decimals for the pH in the subtitle and at the marks, so the same point reads
    // alike in both.
    const int decimals = CurveDecimals(phDecimals);
    std::vector<double> middles, slopes;
    // Each slope brings a volume of its own, so the lower curve is drawn against middles and not
    // against the volumes of the readings.
    for (const CurveSlope& slope : FirstDerivative(volumes, ph)) {
        middles.push_back(slope.volume);
        slopes.push_back(slope.slope);
    }
    // Widened to whole steps: 0 to 24.3 mL gives raw 2.43, step 5 and an axis that ends at 25.
    Ticks volume = NiceTicks(volumes.front(), volumes.back(), 10);
    const Frame upper{volume, PageTop, ValueTicks(ph)};
    const Frame lower{volume, PageTop + PanelHeight + PanelGap, ValueTicks(slopes)};
    // 84 + 480 + 28 + 64 = 656, whatever the number of readings, since the two panels are fixed.
    const double height = PageTop + 2 * PanelHeight + PanelGap + PageBottom;
    std::string subtitle = fmt::format("{} readings, {} to {} mL", volumes.size(), volumes.front(), volumes.back());
    if (!titrant.empty())
        subtitle += " of " + titrant;
    for (const EquivalencePoint& point : points)
        subtitle +=
            fmt::format(" \xC2\xB7 equivalence point {:.2f} mL at pH {:.{}f}", point.volume, point.ph, decimals);
    // The subtitle goes in raw because SvgHead escapes it; the titrant in the last label below is
    // written directly and has to be escaped there.
    std::string svg = SvgHead(PageWidth, height, title, subtitle, PageLeft);
    // SVG paints in document order, so the background comes before its curve and the marks come
    // after both panels.
    svg += "<g class=\"panel\">\n" + Background(upper, "pH", CurveColor, false) +
           Series(upper, volumes, ph, CurveColor) + "</g>\n";
    svg += "<g class=\"panel\">\n" + Background(lower, "dpH/dV (pH/mL)", SlopeColor, true) +
           Series(lower, middles, slopes, SlopeColor) + "</g>\n";
    svg += Marks(upper, points, decimals);
    svg += fmt::format("<text x=\"{:.2f}\" y=\"{:.2f}\" text-anchor=\"middle\" font-size=\"14\">{} added "
                       "(mL)</text>\n</svg>\n",
                       PageLeft + PlotWidth / 2, height - 14, titrant.empty() ? "Titrant" : Escaped(titrant));
    return svg;
}

// Draws a log from its curve and its metadata. svg is assigned only on success; on failure it
// keeps what it held.
bool RenderTitrationLog(const LogContents& log, const std::string& title, std::string& svg, std::string& error) {
    std::vector<double> volumes, ph;
    std::vector<int> phDecimals;
    std::vector<EquivalencePoint> points;
    // The points are looked for only once the curve has been read, so error holds the cause from
    // whichever step failed first, and the prefix is put before it.
    if (!ReadTitrationCurve(log, volumes, ph, phDecimals, error) ||
        !FindEquivalencePoints(volumes, ph, points, error)) {
        error = "cannot draw the titration: " + error;
        return false;
    }
    // The titrant and its concentration belong with the volume they were measured in.
    const auto titrant = log.metadata.find(TitrationMetadata.titrant);
    const auto molar = log.metadata.find(TitrationMetadata.concentration);
    std::string with;
    // Either entry may be absent. "NaOH" and "0.1" give "NaOH 0.1 mol/L"; the concentration alone
    // gives "0.1 mol/L" without a leading space; with neither, the text stays empty and the axis
    // label says "Titrant".
    if (titrant != log.metadata.end())
        with = titrant->second;
    if (molar != log.metadata.end())
        with += (with.empty() ? "" : " ") + molar->second + " mol/L";
    svg = RenderTitrationChart(volumes, ph, phDecimals, points, title, with);
    return true;
}
