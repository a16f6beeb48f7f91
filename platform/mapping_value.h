// SPDX-License-Identifier: MIT
// What a value of ACIDCOM_COMn points the port at on Windows, where it may
// name a network device or another of the system's ports and anything else
// is ignored. Pure, so that the rule is tested on every platform.
#pragma once

namespace comm {

enum class WindowsMapping {
    None,       // nothing Windows reads: the port stays the system's own COMn
    Url,        // a network device's URL (socket://, rfc2217://)
    SystemPort, // another of the system's ports: "COM5" to "COM256", any case, or "\\.\COM12"
    BadPort,    // written as a port's name, but names none ("COM0", "COM300", "\\.\LPT1"): refused at open
};

// The mapping that value (not null) makes.
WindowsMapping WindowsMappingOf(const char* value);

} // namespace comm
