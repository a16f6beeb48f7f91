// SPDX-License-Identifier: MIT
// The sized structs set up as a C++ host writes it, built with every warning
// an error: ACIDCOM_INIT leaves no field without an initializer.
#include "libacidcom.h"

acidcom_meter_reading Reading = ACIDCOM_INIT(Reading);
acidcom_meter_diagnosis Diagnosis = ACIDCOM_INIT(Diagnosis);
acidcom_meter_settled Settled = ACIDCOM_INIT(Settled);
acidcom_port Ports[2] = {ACIDCOM_INIT(Ports[0]), ACIDCOM_INIT(Ports[1])};

static_assert(sizeof Reading == sizeof(acidcom_meter_reading), "ACIDCOM_INIT gives the struct itself");

void ClearReading(acidcom_meter_reading& reading) { reading = ACIDCOM_INIT(reading); }
