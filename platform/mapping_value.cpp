// SPDX-License-Identifier: MIT
#include "mapping_value.h"

#include "com_port_name.h"
#include "device_url.h"

namespace comm {

// A device URL is recognised first; otherwise the sign of ComPortNumber decides: above zero
// SystemPort, below zero BadPort, zero None.
WindowsMapping WindowsMappingOf(const char* value) {
    if (LooksLikeDeviceUrl(value))
        return WindowsMapping::Url;
    const int number = ComPortNumber(value);
    return number > 0 ? WindowsMapping::SystemPort : number < 0 ? WindowsMapping::BadPort : WindowsMapping::None;
}

} // namespace comm
