// The pH of an acid titrated with a strong base (sodium hydroxide), from the
// charge balance of the solution at 25 °C: the simulator's titration curve.
#pragma once

#include <vector>

struct AcidBaseModel {
    double acidMolar = 0.1;        // the acid's concentration in the sample, mol/L
    double acidMl = 25;            // the sample's volume
    double baseMolar = 0.1;        // the titrant's concentration, mol/L
    std::vector<double> pka{4.76}; // empty: a strong monoprotic acid; else a weak acid, one pKa per proton
};

// The pH after baseMl of titrant went into the sample.
double ModelPh(const AcidBaseModel& model, double baseMl);

// The volumes of titrant at which each proton of the acid is neutralised.
std::vector<double> ModelEquivalenceVolumes(const AcidBaseModel& model);

// The potential of an ideal glass electrode at 25 °C at this pH: 0 mV at pH 7,
// 59.16 mV less per pH unit.
double ElectrodeMv(double ph);
