// Why a reading of the companion library gave no value: the host library's
// diagnosis, told by the reading's status where that is enough.
#include "api_arguments.h"
#include "driver_loader.h"
#include "libacidcom.h"
#include "no_value.h"
#include "ph_driver.h"
#include "serial_line.h"

namespace {

// The companion's causes are the host library's, in the same order.
static_assert(static_cast<int>(NoValueCause::PortUnknown) == ACIDCOM_CAUSE_PORT_UNKNOWN);
static_assert(static_cast<int>(NoValueCause::ServerTelnet) == ACIDCOM_CAUSE_SERVER_TELNET);
static_assert(static_cast<int>(NoValueCause::BadName) == ACIDCOM_CAUSE_BAD_NAME);

// After a reading that ran out of time with nothing of its own, its reply
// may still come: the line is watched for one time limit, without a query.
bool WatchedAfter(const acidcom_reading* reading) {
    return reading && (reading->status == ACIDCOM_NO_REPLY || reading->status == ACIDCOM_LATE_DROPPED);
}

NoValueHint Explain(int port, int channel, const acidcom_reading* reading) {
    Driver driver;
    driver.path = "libacidcom";
    driver.port = port;
    const long long readingMs = reading ? reading->elapsed_ms : 0;
    if (WatchedAfter(reading)) {
        const NoValueHint hint = WatchAfterTimeout(driver, channel, readingMs);
        // The late reply came in the watch: the next reading owes it nothing.
        if (hint.cause == NoValueCause::Late)
            SettleOwedReply(static_cast<uint8_t>(port));
        return hint;
    }
    return ExplainNoValue(driver, channel, readingMs, readingMs, true);
}

void Fill(const NoValueHint& hint, int port, acidcom_diagnosis& out) {
    out = acidcom_diagnosis{};
    out.cause = static_cast<acidcom_cause>(hint.cause);
    out.port = port;
    CopyText(out.device, sizeof out.device, hint.device);
    CopyText(out.reply, sizeof out.reply, hint.reply);
    out.reply_bytes = hint.replyBytes;
    out.late = hint.late ? 1 : 0;
    for (const Holder& holder : hint.holders) {
        if (out.holder_count == ACIDCOM_HOLDER_LIMIT)
            break;
        out.holders[out.holder_count] = static_cast<long>(holder.pid);
        CopyText(out.holder_names[out.holder_count], sizeof out.holder_names[0], holder.name);
        ++out.holder_count;
    }
    CopyText(out.reason, sizeof out.reason, hint.text);
}

} // namespace

extern "C" int acidcom_diagnose(int port, int channel, const acidcom_reading* reading, acidcom_diagnosis* diagnosis) {
    if (!PortInRange(port) || !diagnosis)
        return -1;
    // The look opens the port as a reading does, so it takes its turn as one.
    EnterReading();
    const NoValueHint hint = Explain(port, channel, reading);
    LeaveReading();
    Fill(hint, port, *diagnosis);
    return 0;
}
