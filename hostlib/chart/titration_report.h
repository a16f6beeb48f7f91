// SPDX-License-Identifier: MIT
// A titration's report: one HTML page with the chart, the end points and
// their results, the settings and the meter, laid out to print on A4 from a
// browser (and so to PDF).
#pragma once

#include "log_metadata.h"
#include "titration_result.h"

#include <string>
#include <vector>

// The whole page; each reading's pH with its decimals as the meter sent it
// (else as the end points'), an end point's with CurveDecimals; entries are
// the titration's metadata (the meter, the settling, the sample and titrant),
// in their order.
std::string RenderTitrationReport(const std::vector<double>& volumes, const std::vector<double>& ph,
                                  const std::vector<int>& phDecimals, const std::vector<EquivalencePoint>& points,
                                  const std::vector<TitrationResult>& results, const MetadataEntries& entries,
                                  const std::string& title);
