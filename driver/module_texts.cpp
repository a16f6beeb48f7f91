// SPDX-License-Identifier: MIT
// The title and the description of the module, naming the meter's port.
#include "ph_driver.h"

const char* ACIDCOM_CALL DETAIL() { return DetailText; }
const char* ACIDCOM_CALL TITRE() { return TitreText; }
