// SPDX-License-Identifier: MIT
// Which device each of COM1 to COM4 stands for: the map of the drivers' own
// platform layer, which acidcom reads and sets.
#pragma once

#include "mode_text.h"
#include "port_map.h"

constexpr int FirstPort = 1;
constexpr int LastPort = comm::ComPortCount;

using comm::DeviceMapVariable;
using comm::DeviceOfPort;
using comm::OpensDeviceNamed;
using comm::PointPortAt;
using comm::PortMappedByEnvironment;
using comm::PortVariable;
