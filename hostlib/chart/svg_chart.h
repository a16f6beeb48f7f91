// SPDX-License-Identifier: MIT
// Draws a log as an SVG line chart: one panel per chosen column, stacked over
// a shared time axis, each with its own value axis in its unit. Lines break
// where a reading has no value, at each restart (marked by a dashed line)
// and at each gap much longer than the usual interval.
#pragma once

#include "log_reader.h"

#include <string>
#include <vector>

// The whole SVG document. panels are indexes into log.columns, at least
// one; title heads the chart; the log must hold at least one row.
std::string RenderChart(const LogContents& log, const std::vector<size_t>& panels, const std::string& title);

// The rows before which the chart's lines break: each restart, and each gap
// longer than GapIntervals times the log's usual interval (the median of the
// steps between rows).
std::vector<bool> LineBreaks(const LogContents& log);

constexpr double GapIntervals = 3;

// The title of a chart of the log read from path: the log's own, else the
// name of its file.
std::string ChartTitle(const LogContents& log, const std::string& path);
