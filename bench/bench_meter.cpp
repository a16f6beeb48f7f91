// SPDX-License-Identifier: MIT
#include "bench_meter.h"

// Times one EAD(0) call; answered needs the value to equal MeterPh exactly.
Dialogue ThroughDeliverable(const DriverLibrary& driver) {
    Dialogue dialogue;
    const Stopwatch watch;
    const double value = driver.EAD(0);
    watch.Stop(dialogue);
    dialogue.answered = value == MeterPh;
    return dialogue;
}
