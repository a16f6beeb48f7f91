// SPDX-License-Identifier: MIT
// Draws a titration as an SVG chart: pH against the volume of titrant in the
// upper panel, the first derivative dpH/dV in the lower one, over a shared
// volume axis, with each equivalence point marked across both.
#pragma once

#include "equivalence_points.h"
#include "log_reader.h"

#include <string>
#include <vector>

// The whole SVG document; volumes increase, at least two readings; the pH of
// an end point is written with CurveDecimals of the readings' decimals.
// titrant ("NaOH 0.1 mol/L"), when given, names what the volume axis adds.
std::string RenderTitrationChart(const std::vector<double>& volumes, const std::vector<double>& ph,
                                 const std::vector<int>& phDecimals, const std::vector<EquivalencePoint>& points,
                                 const std::string& title, const std::string& titrant = "");

// The chart of a titration read back as a log (titration_file.h), its
// equivalence points found, its titrant and concentration named; false, with
// error, when its readings are no curve.
bool RenderTitrationLog(const LogContents& log, const std::string& title, std::string& svg, std::string& error);
