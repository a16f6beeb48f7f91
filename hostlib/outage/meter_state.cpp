// SPDX-License-Identifier: MIT
#include "meter_state.h"

#include "column_hint.h"

// Sums up one sample as a single word for one meter. A column of the meter with a value settles it
// at once; failing that, the meter's first column speaks for all of them. Columns, values,
// readings and times share one index.
std::string MeterState(const Driver& driver, const std::vector<Column>& columns, const Sample& sample) {
    const Column* first = nullptr;
    size_t at = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].driver != &driver)
            continue;
        if (HasValue(sample.values[i]))
            return "answering";
        if (first == nullptr) {
            first = &columns[i];
            at = i;
        }
    }
    // A meter without columns in this list has no reading to judge by.
    if (first == nullptr)
        return "silent";
    const acidcom_reading& reading = sample.readings[at];
    if (driver.letGo)
        return reading.status == ACIDCOM_NO_DEVICE ? "unplugged" : "silent";
    const NoValueCause cause = ExplainColumn(*first, reading, sample.ms[at], sample.ms[at], false).cause;
    return cause == NoValueCause::Missing || cause == NoValueCause::DanglingLink ? "unplugged" : "silent";
}
