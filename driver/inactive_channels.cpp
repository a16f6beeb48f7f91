// SPDX-License-Identifier: MIT
// The output and binary channels, which the meter does not have: each answers
// at once with no value or an empty name.
#include "ph_driver.h"

namespace {

// Four empty names, each at an address of its own.
const char NsaText[1] = "";
const char NsadText[1] = "";
const char NebText[1] = "";
const char NsbText[1] = "";

// Each thread's own, as every cell handed out by address.
thread_local double PsadCell;

} // namespace

int16_t ACIDCOM_CALL SA(int16_t, int16_t) { return NoValue16; }
double ACIDCOM_CALL SAD(int16_t, double) { return NoValue; }
int16_t ACIDCOM_CALL EB(int16_t) { return NoValue16; }
int16_t ACIDCOM_CALL SB(int16_t, int16_t) { return NoValue16; }

const char* ACIDCOM_CALL NSA(int16_t) { return NsaText; }
const char* ACIDCOM_CALL NSAD(int16_t) { return NsadText; }
const char* ACIDCOM_CALL NEB(int16_t) { return NebText; }
const char* ACIDCOM_CALL NSB(int16_t) { return NsbText; }

double* ACIDCOM_CALL PSAD(int16_t channel, const double* value) {
    // A null address has no value to read; the result is no value all the same.
    PsadCell = SAD(channel, value ? *value : NoValue);
    return &PsadCell;
}
