// SPDX-License-Identifier: MIT
#include "titration_report.h"

#include "log_number.h"
#include "svg_parts.h"
#include "titration_chart.h"
#include "titration_file.h"

#include <cmath>

#include <fmt/format.h>

namespace {

// Puts the whole page together as one string, top to bottom: the chart, the end points beside
// their results, the readings, then the metadata entries. Titles, notes, keys and values pass
// through Escaped before they join this markup; numbers are formatted in place. The style sheet is
// embedded in the head.
constexpr const char* Style = "body{font-family:sans-serif;margin:2em;color:#111}"
                              "table{border-collapse:collapse;margin:1em 0}"
                              "td,th{border:1px solid #9ca3af;padding:0.3em 0.7em;text-align:left}"
                              "svg{width:100%;height:auto}"
                              "@page{size:A4;margin:15mm}@media print{body{margin:0}}";

// NaN, a value not found, shows as a dash. The dash is an HTML entity, so the result goes into the
// markup as it is.
std::string Number(double value, int decimals) {
    return std::isnan(value) ? "&ndash;" : fmt::format("{:.{}f}", value, decimals);
}

} // namespace

// points and results run in parallel, as do volumes and ph: results and ph must be at least as
// long as their partners, since they are indexed unchecked. phDecimals may be shorter.
std::string RenderTitrationReport(const std::vector<double>& volumes, const std::vector<double>& ph,
                                  const std::vector<int>& phDecimals, const std::vector<EquivalencePoint>& points,
                                  const std::vector<TitrationResult>& results, const MetadataEntries& entries,
                                  const std::string& title) {
    // Style goes in as an argument, so fmt does not take its braces for replacement fields.
    std::string page = fmt::format("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                   "<title>{0}</title>\n<style>{1}</style>\n</head>\n<body>\n<h1>{0}</h1>\n",
                                   Escaped(title), Style);
    // Inline in HTML the chart needs no XML declaration.
    const std::string chart = RenderTitrationChart(volumes, ph, phDecimals, points, title);
    const int decimals = CurveDecimals(phDecimals);
    // The chart must contain "<svg": otherwise find gives npos and substr throws.
    page += chart.substr(chart.find("<svg"));
    page += "<h2>End points</h2>\n<table>\n<tr><th>Volume (mL)</th><th>pH</th><th>dpH/dV (per mL)</th>"
            "<th>Jump (pH)</th><th>Sample (mol/L)</th><th>pH at half-equivalence</th><th>Note</th></tr>\n";
    for (size_t i = 0; i < points.size(); ++i) {
        const EquivalencePoint& point = points[i];
        const TitrationResult& result = results[i];
        // The pH field takes two arguments, the value and then its decimals: 8.7231 with 2 gives
        // 8.72.
        page += fmt::format(
            "<tr><td>{:.2f} &plusmn; {:.2f}</td><td>{:.{}f}</td><td>{:.2f}</td><td>{:.2f}</td>"
            "<td>{}</td><td>{} at {:.2f} mL</td><td>{}</td></tr>\n",
            point.volume, point.uncertainty, point.ph, decimals, point.slope, point.rise,
            std::isnan(result.molar) ? "&ndash;"
                                     : fmt::format("{:.4f} &plusmn; {:.4f}", result.molar, result.molarUncertainty),
            Number(result.halfPh, decimals), result.halfMl, point.weak.empty() ? "" : "weak: " + Escaped(point.weak));
    }
    page += "</table>\n<h2>Readings</h2>\n<table>\n<tr><th>Volume (mL)</th><th>pH</th></tr>\n";
    for (size_t i = 0; i < volumes.size(); ++i) {
        // With phDecimals {3, -1} the first reading shows 3 decimals; the second, and those past
        // the end of the list, fall back to decimals.
        const int shown = i < phDecimals.size() && phDecimals[i] >= 0 ? phDecimals[i] : decimals;
        page += fmt::format("<tr><td>{:.2f}</td><td>{}</td></tr>\n", volumes[i], FormatNumber(ph[i], shown));
    }
    page += "</table>\n<h2>Settings and meter</h2>\n<table>\n";
    for (const auto& [key, value] : entries)
        page += fmt::format("<tr><th>{}</th><td>{}</td></tr>\n", Escaped(key), Escaped(value));
    return page + "</table>\n</body>\n</html>\n";
}
