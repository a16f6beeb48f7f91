// SPDX-License-Identifier: MIT
// The port calls of the companion library (1.0): readings of COM1 to COM4
// with their status, the decimals of their reply, and the device each port
// opens; thin wrappers of the handle's readings, on the port's own device.
#include "api_arguments.h"
#include "comm.h"
#include "libacidcom.h"
#include "meter_reading.h"
#include "ph_driver.h"
#include "port_map.h"

#include <cstring>

namespace {

// A call on the port's device as it is now, waiting for its turn as long as it takes.
DeviceCall PortCall(int port, bool& chosen, MeterDevice*& device) {
    device = &DeviceNamed(PortDeviceName(port, &chosen).c_str());
    return {device, port, chosen ? device->name.c_str() : nullptr, nullptr, nullptr, 0, -1};
}

} // namespace

extern "C" {

const char* acidcom_version(void) { return ACIDCOM_LIBRARY_VERSION; }

int acidcom_set_device(int port, const char* device) {
    if (!PortInRange(port) || (device && !acidcom_takes_device(device)))
        return -1;
    // A reading of another thread opens the port as it was, or as it is now.
    ChoosePortDevice(port, device);
    return 0;
}

int acidcom_device(int port, char* buffer, size_t size) {
    if (!PortInRange(port) || (!buffer && size > 0))
        return -1;
    const std::string device = PortDeviceName(port);
    CopyText(buffer, size, device);
    return static_cast<int>(device.size());
}

acidcom_status acidcom_read(int port, int channel, acidcom_reading* reading) {
    acidcom_reading result{};
    result.value = NoValue;
    if (!PortInRange(port)) {
        result.status = ACIDCOM_BAD_PORT;
    } else if (channel < 0 || channel > 2) {
        result.status = ACIDCOM_BAD_CHANNEL;
    } else {
        bool chosen = false;
        MeterDevice* device = nullptr;
        const DeviceCall call = PortCall(port, chosen, device);
        acidcom_meter_reading read{};
        const int32_t wanted = channel;
        ReadOnDevice(call, &wanted, 1, &read);
        result.value = read.value;
        result.status = static_cast<acidcom_status>(read.status);
        std::memcpy(result.reply, read.reply, sizeof result.reply);
        result.late_dropped = read.late_dropped;
        result.holder = static_cast<long>(read.holder);
        result.elapsed_ms = read.elapsed_ms;
    }
    if (reading)
        *reading = result;
    return result.status;
}

int32_t acidcom_reply_decimals(int32_t channel, const char* reply) {
    if (reply == nullptr || channel < 0 || channel > 2)
        return -1;
    ShortText line{};
    for (const char* c = reply; *c != '\0' && line.Length < ReplyMaxLength; ++c)
        Append(line, *c);
    return ReplyDecimals(static_cast<int16_t>(channel), line);
}

int acidcom_diagnose(int port, int channel, const acidcom_reading* reading, acidcom_diagnosis* diagnosis) {
    if (!PortInRange(port) || !diagnosis)
        return -1;
    bool chosen = false;
    MeterDevice* device = nullptr;
    const DeviceCall call = PortCall(port, chosen, device);
    acidcom_meter_reading given{};
    given.status = reading ? reading->status : ACIDCOM_VALUE;
    given.elapsed_ms = reading ? reading->elapsed_ms : 0;
    acidcom_meter_diagnosis found{};
    DiagnoseOnDevice(call, channel, reading ? &given : nullptr, found);
    *diagnosis = acidcom_diagnosis{};
    diagnosis->cause = static_cast<acidcom_cause>(found.cause);
    diagnosis->port = port;
    std::memcpy(diagnosis->device, found.device, sizeof diagnosis->device);
    std::memcpy(diagnosis->reply, found.reply, sizeof diagnosis->reply);
    diagnosis->reply_bytes = static_cast<size_t>(found.reply_bytes);
    diagnosis->late = found.late;
    diagnosis->holder_count = found.holder_count;
    for (int i = 0; i < found.holder_count; ++i) {
        diagnosis->holders[i] = static_cast<long>(found.holders[i]);
        std::memcpy(diagnosis->holder_names[i], found.holder_names[i], sizeof diagnosis->holder_names[i]);
    }
    std::memcpy(diagnosis->reason, found.reason, sizeof diagnosis->reason);
    return 0;
}

} // extern "C"
