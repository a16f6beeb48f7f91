// SPDX-License-Identifier: MIT
// The equivalence points of a titration curve (pH against the volume of
// titrant added): each jump of the curve in its own direction (rising when a
// base is added, falling when an acid is), judged by how far the pH rises
// across it against the noise of the readings and the meter's display step,
// located where the curve is steepest and refined by the zero crossing of its
// second derivative. Pure: volumes and pH in, points out.
#pragma once

#include <string>
#include <vector>

// dpH/dV between two successive readings, at the volume halfway between them.
struct CurveSlope {
    double volume; // mL
    double slope;  // pH per mL
};

struct EquivalencePoint {
    double volume;      // mL, where the second derivative crosses zero, inside the steepest step of the jump
    double ph;          // the curve's pH at that volume (between the two readings around it)
    double slope;       // the steepest dpH/dV there, pH per mL (negative on a falling curve)
    double rise;        // how far the pH changes across the jump, in the curve's direction
    double uncertainty; // mL: half the step of titrant in which the point lies
    std::string weak;   // empty for a clear jump; else why the point is uncertain
};

// A jump that changes the pH by less than this is reported, flagged weak.
constexpr double DefaultMinJumpPh = 0.4;

// Slopes are taken between readings at least this far apart: drops of 0.02
// to 0.05 mL are averaged in groups, so that a flicker of the last digit over
// one drop is no steep slope.
constexpr double MinSlopeMl = 0.06;

// A jump is where the slope rises to a peak and falls below this share of
// it on both sides before any steeper jump (or the curve's end); else it is
// the flank of another jump, or the steep start of a weak acid.
constexpr double ValleyShare = 0.5;

// The slopes between successive readings.
std::vector<CurveSlope> FirstDerivative(const std::vector<double>& volumes, const std::vector<double>& ph);

// The measured curve's pH at a volume within it, between the readings around
// it (the first or last pH outside them).
double CurvePhAt(const std::vector<double>& volumes, const std::vector<double>& ph, double volume);

// Why the volume of reading number (from 1) cannot follow the one before:
// empty when it adds titrant.
std::string NextVolumeProblem(double before, double volume, size_t number);

// The equivalence points, in order of volume; more than one for a
// polyprotic acid. A jump whose rise is within the noise of the readings is
// none; one that rises less than minJumpPh is a point flagged weak. False,
// with error saying why, when the readings are not a curve: fewer than three,
// of other counts, a value that is no number, or a volume that does not
// increase; or minJumpPh is no number above 0.
bool FindEquivalencePoints(const std::vector<double>& volumes, const std::vector<double>& ph,
                           std::vector<EquivalencePoint>& points, std::string& error,
                           double minJumpPh = DefaultMinJumpPh);
