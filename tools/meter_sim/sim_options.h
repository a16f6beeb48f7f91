// SPDX-License-Identifier: MIT
// The options of the meter simulator, declared once for every program that
// runs it (meter-sim and acidcom simulate).
#pragma once

#include "meter_sim.h"

#include <CLI/CLI.hpp>

// Adds the simulator's options to app; what they give lands in config, whose
// values are the defaults that the help shows.
void AddSimOptions(CLI::App& app, SimConfig& config);
