// The settings that tell the two deliverables apart, chosen by ACIDCOM_PORT
// when the deliverable is built.
#include "ph_driver.h"

#ifndef ACIDCOM_PORT
#error "build with ACIDCOM_PORT set to the meter's port number (1 or 2)"
#endif

#define ACIDCOM_TEXT(x) #x
#define ACIDCOM_DIGIT(x) ACIDCOM_TEXT(x)

const uint8_t MeterPort = ACIDCOM_PORT;

// Windows-1252: 0xE8 is "è", 0xE9 is "é"; split after each escape so that the
// next letter is not read as a hex digit.
const char DetailText[] = "DLL pour pHm\xE8"
                          "tre Radiometer PHM210 en com" ACIDCOM_DIGIT(ACIDCOM_PORT) ":, par Lorvanne, le 17 d\xE9"
                          "cembre 2005";
const char TitreText[] = "pHm\xE8"
                         "tre PHM210 en Com" ACIDCOM_DIGIT(ACIDCOM_PORT) ":";
