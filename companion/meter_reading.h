// SPDX-License-Identifier: MIT
// The readings and looks of the companion library on a device, for the
// handle's calls and the port calls alike: each takes the device's turn and
// a port of the serial unit (its lane) for as long as it runs, and brings the
// device's late-reply state to the lane and back.
#pragma once

#include "libacidcom.h"
#include "serial_line.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

// A device that the companion reads, and what it keeps of it between readings.
struct MeterDevice {
    explicit MeterDevice(std::string deviceName) : name(std::move(deviceName)), same(this) {}
    std::string name; // a path or a network device's URL
    OwedReply owed{}; // the late-reply rule's state of the device while no reading runs
    // The record whose turns and late-reply state this name takes: its own,
    // or the device's that a link (or another path) of that name reaches.
    std::atomic<MeterDevice*> same;
    int64_t sameSinceMs = -1; // when same was last looked up, on the turns' clock; under the turns' lock
};

// The record of the device of that name, made at the first ask, its turns
// those of the device it reaches (looked up again once a second at most: a
// link moves only when an adapter is plugged in again). Never freed: the late-reply state
// outlives every handle and port call, and a deliverable's turns
// (shared_turns.h) come until the process ends.
MeterDevice& DeviceNamed(const char* name);

// Where the device's turns and late-reply state are kept.
inline MeterDevice& TurnsOf(const MeterDevice& device) { return *device.same.load(); }

// What a call brings to its turn.
struct DeviceCall {
    MeterDevice* device;
    int port;                             // 1 to 4: a port call, on that port; 0: a handle's, on any
    const char* laneDevice;               // what the lane is pointed at: the device, or null for the port's map
    const void* owner;                    // the handle whose cancel ends the call; null for a port call
    const std::atomic<uint64_t>* cancels; // the handle's count of cancels; null for a port call
    uint64_t cancelsAtStart;
    int64_t waitMs; // the bound of the wait for the turn; below 0: none
};

// Reads the channels, in order, in one turn of the device. Fills count
// readings in full (their size field set). Returns ACIDCOM_VALUE, the status
// of the first reading without value, or why nothing was read.
acidcom_status ReadOnDevice(const DeviceCall& call, const int32_t* channels, int count, acidcom_meter_reading* out);

// Says why the reading of the channel gave no value (reading may be null),
// filling out in full. Returns ACIDCOM_VALUE when it looked.
acidcom_status DiagnoseOnDevice(const DeviceCall& call, int channel, const acidcom_meter_reading* reading,
                                acidcom_meter_diagnosis& out);

// The device that the port opens now: the one acidcom_set_device chose, else
// the map's. Empty for a port outside 1 to 4. chosen: whether it was chosen.
std::string PortDeviceName(int port, bool* chosen = nullptr);

// Chooses the port's device; empty gives it back to the map.
void ChoosePortDevice(int port, const char* device);
