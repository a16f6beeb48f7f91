// SPDX-License-Identifier: MIT
// What a titration gives a chemist beside its end points: the sample's
// concentration at each, with its uncertainty from the step of titrant, and
// the pH at half-equivalence (the pKa of a weak acid or base). Pure.
#pragma once

#include "equivalence_points.h"

#include <cmath>
#include <string>
#include <vector>

struct TitrationSample {
    double sampleMl = 0;     // the sample's volume; 0: not given, no concentration
    double titrantMolar = 0; // the titrant's concentration, mol/L; 0: not given
    double ratio = 1;        // mol of sample per mol of titrant at the first end point
};

struct TitrationResult {
    double molar = NAN;            // the sample's concentration by this end point, mol/L
    double molarUncertainty = NAN; // from the point's uncertainty in volume
    double halfMl = NAN;           // halfway from the end point before (or 0 mL) to this one
    double halfPh = NAN;           // the curve's pH there; NaN when no reading lies beyond it
};

// One result per point: the j-th end point (from 1) has taken j times the
// titrant of the first, so the concentration is ratio x titrantMolar x
// volume / (j x sampleMl).
std::vector<TitrationResult> TitrationResults(const std::vector<double>& volumes, const std::vector<double>& ph,
                                              const std::vector<EquivalencePoint>& points,
                                              const TitrationSample& sample);

// The point and its result as people read them, the pH with decimals:
// "equivalence point: 8.73 mL at pH 7.02 (dpH/dV 4.10 per mL)", then its
// weakness, the sample's concentration and the pH at half-equivalence where
// there are, one line each.
std::string ResultText(const EquivalencePoint& point, const TitrationResult& result, int decimals);
