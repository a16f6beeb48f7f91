// Draws a log as an SVG line chart: one panel per column, stacked over a
// shared time axis, each with its own value axis in its unit.
#pragma once

#include "log_file.h"

#include <string>

// The whole SVG document. title heads the chart; the table must hold at
// least one row.
std::string RenderChart(const LogTable& table, const std::string& title);
