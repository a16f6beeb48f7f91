// SPDX-License-Identifier: MIT
// The serial devices of this machine, each probed as the driver's port would
// open it, with what the system knows of the adapter behind it: for acidcom
// ports and the companion library's list of ports. One declaration;
// serial_ports_linux.cpp and serial_ports_win32.cpp.
#pragma once

#include "device_probe.h"
#include "usb_adapter.h"

#include <optional>
#include <string>
#include <vector>

struct SerialPort {
    std::string device;    // the path (a /dev/serial/by-id link too), or COMn on Windows
    std::string target;    // where a link leads; "" for none
    int mappedPort = 0;    // 1 to 4 when that port's ACIDCOM_COMn points at it; 0: the system's own
    DeviceReport report;   // how it opens now
    std::string state;     // DescribeState(report)
    // With the adapters looked up: what the system knows of the one behind it.
    std::optional<UsbAdapter> adapter;
    std::string adapterText;  // one line: "FT232R USB UART (FTDI), 0403:6001, serial number A10K3XYZ"
    std::string systemDevice; // Windows: its device in the system's device map ("\Device\Serial0")
};

struct SerialPorts {
    std::vector<SerialPort> ports;
    int hidden = 0; // left out of ports: devices without hardware behind them, unless all
};

// Lists and probes the devices: all includes those without hardware behind
// them, adapters looks up what the system knows of the adapter behind each.
SerialPorts ListSerialPorts(bool all, bool adapters);
