// SPDX-License-Identifier: MIT
// The meter handle of the companion library: a device of its own per
// handle, a bound on the wait for its turn, and a cancel.
#include "api_arguments.h"
#include "libacidcom.h"
#include "meter_reading.h"
#include "pause.h"
#include "port_map.h"
#include "settled_wait.h"
#include "sized_struct.h"
#include "turn_queue.h"

#include <chrono>
#include <cstring>
#include <new>
#include <string>

struct acidcom_meter {
    MeterDevice* device;
    std::atomic<uint64_t> cancels{0}; // every cancel adds one: calls begun before it end
    std::atomic<int> calls{0};        // the calls under way
};

namespace {

// A port's name opens the device that the map gives the port, as the driver
// libraries' ports do; any other name is the device.
std::string DeviceOfName(const char* name) {
    for (int port = 1; port <= PortLimit; ++port)
        if (name == "COM" + std::to_string(port))
            return comm::MappedDeviceOfPort(port);
    return name;
}

// A call on the handle: counted while it runs, so that close waits for it.
struct HandleCall {
    explicit HandleCall(acidcom_meter* meter) : handle(meter) { ++handle->calls; }
    ~HandleCall() { --handle->calls; }
    DeviceCall Bounds(int32_t timeoutMs) const {
        return {handle->device, 0, handle->device->name.c_str(), handle, &handle->cancels, handle->cancels.load(),
                timeoutMs};
    }
    acidcom_meter* handle;
};

} // namespace

extern "C" {

uint32_t acidcom_version_number(void) { return ACIDCOM_VERSION_NUMBER; }

acidcom_meter* acidcom_open(const char* device) {
    if (!device || device[0] == '\0' || std::strlen(device) >= comm::DeviceNameLimit)
        return nullptr;
    const std::string name = DeviceOfName(device);
    if (name.empty() || name.size() >= comm::DeviceNameLimit)
        return nullptr;
    auto* meter = new (std::nothrow) acidcom_meter;
    if (meter)
        meter->device = &DeviceNamed(name.c_str());
    return meter;
}

void acidcom_close(acidcom_meter* meter) {
    if (!meter)
        return;
    acidcom_cancel(meter);
    // A reading already on the line ends within its limit.
    while (meter->calls.load() > 0)
        PauseFor(std::chrono::milliseconds(1));
    delete meter;
}

void acidcom_cancel(acidcom_meter* meter) {
    if (!meter)
        return;
    ++meter->cancels;
    CancelTurns(meter);
}

int32_t acidcom_meter_device(const acidcom_meter* meter, char* buffer, size_t size) {
    if (!meter || (!buffer && size > 0))
        return -1;
    CopyText(buffer, size, meter->device->name);
    return static_cast<int32_t>(meter->device->name.size());
}

acidcom_status acidcom_meter_read(acidcom_meter* meter, int32_t channel, int32_t timeout_ms,
                                  acidcom_meter_reading* reading) {
    if (!meter || (reading && !SizeHolds(reading->size, 8)))
        return ACIDCOM_BAD_ARGUMENT;
    acidcom_meter_reading result{};
    if (channel < 0 || channel > 2) {
        result = acidcom_meter_reading{sizeof result, ACIDCOM_BAD_CHANNEL, -777.0, 0, 0, 0, channel, {}, -1};
    } else {
        const HandleCall call(meter);
        ReadOnDevice(call.Bounds(timeout_ms), &channel, 1, &result);
    }
    if (reading)
        FillSized(reading, result);
    return static_cast<acidcom_status>(result.status);
}

acidcom_status acidcom_meter_read_all(acidcom_meter* meter, int32_t timeout_ms, acidcom_meter_reading readings[3]) {
    if (!meter || !readings)
        return ACIDCOM_BAD_ARGUMENT;
    for (int i = 0; i < 3; ++i)
        if (!SizeHolds(readings[i].size, 8))
            return ACIDCOM_BAD_ARGUMENT;
    static const int32_t Channels[3] = {0, 1, 2};
    acidcom_meter_reading results[3];
    const HandleCall call(meter);
    const acidcom_status status = ReadOnDevice(call.Bounds(timeout_ms), Channels, 3, results);
    for (int i = 0; i < 3; ++i)
        FillSized(&readings[i], results[i]);
    return status;
}

acidcom_status acidcom_meter_diagnose(acidcom_meter* meter, int32_t channel, const acidcom_meter_reading* reading,
                                      int32_t timeout_ms, acidcom_meter_diagnosis* diagnosis) {
    if (!meter || !diagnosis || !SizeHolds(diagnosis->size, 8))
        return ACIDCOM_BAD_ARGUMENT;
    // Of the reading, only its status and how long it took tell.
    acidcom_meter_reading given{};
    if (reading) {
        if (!SizeHolds(reading->size, offsetof(acidcom_meter_reading, late_dropped)))
            return ACIDCOM_BAD_ARGUMENT;
        given.status = reading->status;
        given.elapsed_ms = reading->elapsed_ms;
    }
    acidcom_meter_diagnosis result{};
    const HandleCall call(meter);
    const acidcom_status status = DiagnoseOnDevice(call.Bounds(timeout_ms), channel, reading ? &given : nullptr, result);
    FillSized(diagnosis, result);
    return status;
}

int32_t acidcom_meter_read_settled(acidcom_meter* meter, int32_t channel, double delta, double window_s,
                                   double timeout_s, int32_t timeout_ms, acidcom_meter_settled* result) {
    acidcom_meter_settled full{sizeof full, ACIDCOM_BAD_ARGUMENT, 0, -1, -777.0, 0, 0};
    if (!meter || (result && !SizeHolds(result->size, offsetof(acidcom_meter_settled, value)))) {
        if (result)
            FillSized(result, full);
        return -1;
    }
    const HandleCall call(meter);
    // Cancels from here on end the wait; each reading is a call of its own on the handle.
    const uint64_t cancelsAtStart = meter->cancels.load();
    const ReadOne read = [&](double& value) {
        if (meter->cancels.load() != cancelsAtStart)
            return ACIDCOM_CANCELLED;
        acidcom_meter_reading reading{};
        const int32_t wanted = channel;
        const acidcom_status status = channel < 0 || channel > 2
                                          ? ACIDCOM_BAD_CHANNEL
                                          : ReadOnDevice(call.Bounds(timeout_ms), &wanted, 1, &reading);
        value = status == ACIDCOM_BAD_CHANNEL ? -777.0 : reading.value;
        return status == ACIDCOM_BAD_CHANNEL ? status : static_cast<acidcom_status>(reading.status);
    };
    SettledWait wait;
    full.result = WaitUntilSettled(channel, delta, window_s, timeout_s, read,
                                   [&] { return meter->cancels.load() != cancelsAtStart; }, wait);
    full.status = wait.status;
    full.settled = wait.settled ? 1 : 0;
    full.value = wait.value;
    full.drift = wait.drift;
    full.elapsed_s = wait.elapsedSeconds;
    if (result)
        FillSized(result, full);
    return full.result;
}

} // extern "C"
