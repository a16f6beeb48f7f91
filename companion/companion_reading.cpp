// The readings of the companion library: any port, with its status, and the
// device each port opens.
#include "api_arguments.h"
#include "comm.h"
#include "device_url.h"
#include "libacidcom.h"
#include "ph_driver.h"
#include "port_device.h"
#include "reading_status.h"
#include "serial_line.h"

#include <chrono>
#include <cstring>

extern "C" {

const char* acidcom_version(void) { return ACIDCOM_LIBRARY_VERSION; }

int acidcom_set_device(int port, const char* device) {
    if (!PortInRange(port))
        return -1;
    // Under the lock: a reading of another thread opens the port as it was, or as it is now.
    EnterReading();
    const bool set = comm::SetCommDevice(port, device);
    // A late reply of the device before is not owed by this one.
    if (set)
        SettleOwedReply(static_cast<uint8_t>(port));
    LeaveReading();
    return set ? 0 : -1;
}

int acidcom_device(int port, char* buffer, size_t size) {
    if (!PortInRange(port) || (!buffer && size > 0))
        return -1;
    EnterReading();
    const char* device = PortDevice(port);
    const int length = static_cast<int>(std::strlen(device));
    CopyText(buffer, size, device);
    LeaveReading();
    return length;
}

acidcom_status acidcom_read(int port, int channel, acidcom_reading* reading) {
    acidcom_reading result{};
    result.value = NoValue;
    if (!PortInRange(port)) {
        result.status = ACIDCOM_BAD_PORT;
    } else if (channel < 0 || channel > 2) {
        result.status = ACIDCOM_BAD_CHANNEL;
    } else {
        const auto start = std::chrono::steady_clock::now();
        EnterReading();
        ReadingReport report{};
        result.value = Measure(static_cast<uint8_t>(port), static_cast<int16_t>(channel), report);
        const char* device = PortDevice(port);
        result.status = StatusOf(report, result.value, comm::LooksLikeDeviceUrl(device));
        if (result.status == ACIDCOM_BUSY)
            result.holder = PortHolder(device);
        LeaveReading();
        result.late_dropped = report.Line.DiscardedLate ? 1 : 0;
        std::memcpy(result.reply, report.Reply.Chars, report.Reply.Length);
        result.elapsed_ms = static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    if (reading)
        *reading = result;
    return result.status;
}

} // extern "C"
