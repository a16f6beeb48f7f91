// SPDX-License-Identifier: MIT
#include "acid_base_model.h"

#include <cmath>

namespace {

constexpr double WaterProduct = 1e-14;  // Kw at 25 °C
constexpr double NernstMvPerPh = 59.16; // at 25 °C
constexpr double LowestPh = -2, HighestPh = 16;
constexpr int Halvings = 80;

// The mean charge of the acid's anions per mole of acid at this [H+]: 1 for a
// strong acid; for a weak one the mean of j over its forms H(n-j)A(j-),
// weighted by their shares.
double AnionCharge(const std::vector<double>& pka, double hydrogen) {
    if (pka.empty())
        return 1;
    double weight = 1, total = 1, charged = 0; // the form with j = 0 protons given off
    for (size_t j = 1; j <= pka.size(); ++j) {
        weight *= std::pow(10, -pka[j - 1]) / hydrogen;
        total += weight;
        charged += static_cast<double>(j) * weight;
    }
    return charged / total;
}

double Protons(const AcidBaseModel& model) { return model.pka.empty() ? 1 : static_cast<double>(model.pka.size()); }

} // namespace

double ModelPh(const AcidBaseModel& model, double titrantMl) {
    const double litres = (model.sampleMl + titrantMl) / 1000;
    const double sample = model.sampleMolar * model.sampleMl / 1000 / litres;
    const double titrant = model.titrantMolar * titrantMl / 1000 / litres;
    // Sodium and chloride come from the titrant, and from a base sample its sodium; a strong base has no anion.
    const double sodium = model.baseSample ? sample * Protons(model) : titrant;
    const double chloride = model.baseSample ? titrant : 0;
    const bool anions = !model.baseSample || !model.pka.empty();
    // The excess of positive charge falls as the pH rises: halve the range until it balances.
    double low = LowestPh, high = HighestPh;
    for (int i = 0; i < Halvings; ++i) {
        const double ph = (low + high) / 2;
        const double hydrogen = std::pow(10, -ph);
        const double acid = anions ? sample * AnionCharge(model.pka, hydrogen) : 0;
        const double excess = hydrogen + sodium - WaterProduct / hydrogen - chloride - acid;
        (excess > 0 ? low : high) = ph;
    }
    return (low + high) / 2;
}

std::vector<double> ModelEquivalenceVolumes(const AcidBaseModel& model) {
    std::vector<double> volumes;
    for (int j = 1; j <= Protons(model); ++j)
        volumes.push_back(j * model.sampleMolar * model.sampleMl / model.titrantMolar);
    return volumes;
}

double ElectrodeMv(double ph) { return -NernstMvPerPh * (ph - 7); }
