// The equivalence points of a titration curve (pH against the volume of
// titrant added): where the curve is steepest, refined by the zero crossing
// of its second derivative. Pure: volumes and pH in, points out.
#pragma once

#include <string>
#include <vector>

// dpH/dV between two successive readings, at the volume halfway between them.
struct CurveSlope {
    double volume; // mL
    double slope;  // pH per mL
};

struct EquivalencePoint {
    double volume; // mL, where the second derivative crosses zero
    double ph;     // the curve's pH at that volume (between the two readings around it)
    double slope;  // the steepest dpH/dV there, pH per mL
};

// A jump counts as an equivalence point when the slope rises to it and falls
// after it (not at the first or last step), and its steepest slope is at
// least this share of the steepest slope of the whole curve...
constexpr double JumpShare = 0.2;
// ...and, between two such jumps, the slope falls below this share of the
// lower one; else the two are one jump, seen twice through uneven steps or noise.
constexpr double ValleyShare = 0.5;

// The slopes between successive readings.
std::vector<CurveSlope> FirstDerivative(const std::vector<double>& volumes, const std::vector<double>& ph);

// Why the volume of reading number (from 1) cannot follow the one before:
// empty when it adds titrant.
std::string NextVolumeProblem(double before, double volume, size_t number);

// The equivalence points, in order of volume; more than one for a
// polyprotic acid. False, with error saying why, when the readings are not a
// curve: fewer than three, of other counts, a value that is no number, or a
// volume that does not increase.
bool FindEquivalencePoints(const std::vector<double>& volumes, const std::vector<double>& ph,
                           std::vector<EquivalencePoint>& points, std::string& error);
