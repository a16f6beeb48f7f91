// SPDX-License-Identifier: MIT
// What the library does when it is loaded and when it is unloaded.
#include "ph_driver.h"
#include "serial_line.h"

void StartUp() {
    EnterReading();
    // The load succeeds whatever the port did; every reading tries again.
    OpenPort(MeterPort, MeterQueueSize, MeterQueueSize);
    SetPortParams(MeterPort, MeterBaudRate, MeterDataBits, MeterParity, MeterStopBits);
    LeaveReading();
}

// Closes nothing: a port still open stays open.
int16_t ACIDCOM_CALL WEP(int16_t) { return 1; }
