// SPDX-License-Identifier: MIT
#include "device_probe.h"

// Puts a probe's findings into words for either system; ErrorText and UnseenHolders come from that
// system's own source. DescribeState picks the phrase by state and calls on ListHolders when a
// busy device has known holders.
std::string ListHolders(const std::vector<Holder>& holders) {
    std::string text;
    for (const Holder& holder : holders) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(holder.pid);
        // A program whose name could not be read is listed by its PID alone.
        if (!holder.name.empty())
            text += " (" + holder.name + ")";
    }
    return text;
}

std::string DescribeState(const DeviceReport& report) {
    switch (report.state) {
    case DeviceState::Usable:
        return "can be opened";
    case DeviceState::Missing:
        return "does not exist";
    case DeviceState::DanglingLink:
        return "links to a device that is gone";
    case DeviceState::NoPermission:
        return "permission denied (" + report.owner + ")";
    case DeviceState::Busy:
        return report.holders.empty() ? std::string("busy: held by another program") + UnseenHolders
                                      : "busy: held by " + ListHolders(report.holders);
    case DeviceState::NotTerminal:
        return "not a serial device";
    case DeviceState::NoHardware:
        return "no hardware behind it (" + ErrorText(report) + ")";
    // Leaves the switch for the general text below, which gives the system's own words.
    case DeviceState::Failed:
        break;
    }
    return "cannot be opened: " + ErrorText(report);
}
