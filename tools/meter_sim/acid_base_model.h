// SPDX-License-Identifier: MIT
// The pH of a sample titrated with a strong titrant, from the charge balance
// of the solution at 25 °C: the simulator's titration curve. The sample is an
// acid titrated with sodium hydroxide, or a base (the acid's sodium salt, or
// sodium hydroxide itself) titrated with hydrochloric acid.
#pragma once

#include <vector>

struct AcidBaseModel {
    double sampleMolar = 0.1;      // the acid's (or base's) concentration in the sample, mol/L
    double sampleMl = 25;          // the sample's volume
    double titrantMolar = 0.1;     // the titrant's concentration, mol/L
    std::vector<double> pka{4.76}; // empty: strong and monoprotic; else the acid's pKa, one per proton
    bool baseSample = false;       // the sample is the base Na(n)A of the acid (NaOH when strong), the titrant HCl
};

// The pH after titrantMl of titrant went into the sample.
double ModelPh(const AcidBaseModel& model, double titrantMl);

// The volumes of titrant at which each proton is neutralised (or taken up).
std::vector<double> ModelEquivalenceVolumes(const AcidBaseModel& model);

// The potential of an ideal glass electrode at 25 °C at this pH: 0 mV at pH 7,
// 59.16 mV less per pH unit.
double ElectrodeMv(double ph);
