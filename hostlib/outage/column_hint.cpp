// SPDX-License-Identifier: MIT
#include "column_hint.h"

#include "companion_loader.h"
#include "device_map.h"

namespace {

// The diagnosis of the companion library in the host library's terms; the
// device that --device chose is named so.
NoValueHint HintOf(const acidcom_diagnosis& diagnosis, const Driver& driver) {
    std::string reason = diagnosis.reason;
    if (driver.deviceGiven) {
        // The bracketed variable name is looked for in the finished reason and swapped for
        // "--device"; a reason that does not contain it stays unchanged.
        const std::string source = std::string(" (") + DeviceMapVariable(driver.port) + ")";
        if (const size_t at = reason.find(source); at != std::string::npos)
            reason.replace(at, source.size(), " (--device)");
    }
    // The cause is cast by number, so the companion's cause values and NoValueCause must keep the
    // same numbering.
    NoValueHint hint(static_cast<NoValueCause>(diagnosis.cause), reason, diagnosis.late != 0);
    hint.silent = diagnosis.cause == ACIDCOM_CAUSE_SILENT;
    hint.port = diagnosis.port;
    hint.device = diagnosis.device;
    hint.reply = diagnosis.reply;
    hint.replyBytes = diagnosis.reply_bytes;
    // Process number and name of a holder share one index in two arrays.
    for (int i = 0; i < diagnosis.holder_count; ++i)
        hint.holders.push_back({static_cast<pid_t>(diagnosis.holders[i]), diagnosis.holder_names[i]});
    return hint;
}

NoValueHint Diagnose(const Column& column, const acidcom_reading& reading) {
    // Zeroed first, so a field that the library does not fill in reads as 0.
    acidcom_diagnosis diagnosis{};
    column.driver->companion->diagnose(column.driver->port, column.channel, &reading, &diagnosis);
    return HintOf(diagnosis, *column.driver);
}

} // namespace

NoValueHint ExplainColumn(const Column& column, const acidcom_reading& reading, long long readingMs,
                          long long lastReadingMs, bool askMeter) {
    // Without askMeter even a let-go driver takes the other way, because ExplainNoValue can be
    // told not to query and the diagnose call has no such argument.
    if (column.driver->letGo && askMeter)
        return Diagnose(column, reading);
    return ExplainNoValue(*column.driver, column.channel, readingMs, lastReadingMs, askMeter);
}

NoValueHint WatchColumnAfterTimeout(const Column& column, const acidcom_reading& reading, long long readingMs) {
    // The same split by driver as above, but with no askMeter to heed.
    if (column.driver->letGo)
        return Diagnose(column, reading);
    return WatchAfterTimeout(*column.driver, column.channel, readingMs);
}
