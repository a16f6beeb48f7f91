// SPDX-License-Identifier: MIT
// The settings that tell the two deliverables apart, chosen by ACIDCOM_PORT
// when the deliverable is built.
#include "ph_driver.h"

#ifndef ACIDCOM_PORT
#error "build with ACIDCOM_PORT set to the meter's port number (1 or 2)"
#endif

#define ACIDCOM_TEXT(x) #x
#define ACIDCOM_DIGIT(x) ACIDCOM_TEXT(x)

const uint8_t MeterPort = ACIDCOM_PORT;

// Windows-1252: "\350" is the byte 0xE8 ("è"), "\351" is 0xE9 ("é").
const char DetailText[] = "DLL pour pHm\350tre Radiometer PHM210 en com" ACIDCOM_DIGIT(
    ACIDCOM_PORT) ":, par Lorvanne, le 17 d\351cembre 2005";
const char TitreText[] = "pHm\350tre PHM210 en Com" ACIDCOM_DIGIT(ACIDCOM_PORT) ":";
