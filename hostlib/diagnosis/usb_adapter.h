// SPDX-License-Identifier: MIT
// What sysfs tells of the USB serial adapter behind a serial device: its
// description, VID:PID and serial number, so that two adapters of one kind
// can be told apart.
#pragma once

#include <optional>
#include <string>

struct UsbAdapter {
    std::string product;      // "FT232R USB UART"; may be empty
    std::string manufacturer; // "FTDI"; may be empty
    std::string vendorId;     // "0403"
    std::string productId;    // "6001"
    std::string serial;       // may be empty: not every adapter has one
};

// The USB device above the tty of the device at path (/dev/ttyUSB0, or a
// link such as /dev/serial/by-id/... to it): sysfs's class/tty/NAME/device
// and its parents, up to the one with idVendor. Sysfs is at $ACIDCOM_SYSFS
// when that is set, else /sys. Nothing when the device is no USB one.
std::optional<UsbAdapter> UsbAdapterOf(const std::string& path);

// "FT232R USB UART (FTDI), 0403:6001, serial number A10K3XYZ".
std::string DescribeAdapter(const UsbAdapter& adapter);
