// SPDX-License-Identifier: MIT
// The pieces that every chart of acidcom draws with: escaped text, ticks at
// round numbers, lines and the document's head.
#pragma once

#include <string>

// The page every chart is laid out on: its width, the margins around its
// panels, the gap between two panels and the width they plot in.
constexpr double PageWidth = 960;
constexpr double PageLeft = 96;
constexpr double PageRight = 32;
constexpr double PageTop = 84;
constexpr double PageBottom = 64;
constexpr double PanelGap = 28;
constexpr double PlotWidth = PageWidth - PageLeft - PageRight;

// Text as it may stand in SVG: & < > " escaped.
std::string Escaped(const std::string& text);

// Tick positions at 1, 2 or 5 times a power of ten, about count of them,
// covering [low, high].
struct Ticks {
    double low, high, step;
    int decimals;
};

Ticks NiceTicks(double low, double high, int count);

// A tick's value with the ticks' decimals; "0" for what rounding left of 0.
std::string TickLabel(double value, int decimals);

// A line from (x1, y1) to (x2, y2).
std::string Line(double x1, double y1, double x2, double y2, const char* stroke);

// The document's start, up to its title and subtitle at x = left; the chart
// ends it with "</svg>\n".
std::string SvgHead(double width, double height, const std::string& title, const std::string& subtitle, double left);
