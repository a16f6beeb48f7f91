// SPDX-License-Identifier: MIT
// The serial ports of this machine through the companion library, as acidcom
// ports lists them.
#include "api_arguments.h"
#include "libacidcom.h"
#include "no_value.h"
#include "serial_ports.h"
#include "sized_struct.h"

namespace {

// Lists the machine's serial ports into an array that the caller owns. The host library makes the
// list, Entry turns each port into a full struct of this build, and FillSized hands it over in the
// size the caller declared. The return value counts the whole list, even when the array holds
// less.
acidcom_port Entry(const SerialPort& port) {
    acidcom_port entry{};
    entry.size = sizeof entry;
    // The companion's causes are the diagnosis's, in the same order.
    entry.cause = static_cast<int32_t>(CauseOfState(port.report.state, !port.report.holders.empty()));
    entry.com_port = port.mappedPort;
    entry.adapter = port.adapter ? 1 : 0;
    CopyText(entry.device, sizeof entry.device, port.device);
    CopyText(entry.target, sizeof entry.target, port.target);
    CopyText(entry.state, sizeof entry.state, port.state);
    // Without an adapter these texts stay empty, as entry starts zeroed.
    if (port.adapter) {
        CopyText(entry.description, sizeof entry.description, port.adapter->product);
        CopyText(entry.manufacturer, sizeof entry.manufacturer, port.adapter->manufacturer);
        CopyText(entry.vendor_id, sizeof entry.vendor_id, port.adapter->vendorId);
        CopyText(entry.product_id, sizeof entry.product_id, port.adapter->productId);
        CopyText(entry.serial_number, sizeof entry.serial_number, port.adapter->serial);
    }
    CopyText(entry.system_device, sizeof entry.system_device, port.systemDevice);
    return entry;
}

} // namespace

extern "C" int32_t acidcom_list_ports(uint32_t flags, acidcom_port* ports, int32_t capacity, int32_t* hidden) {
    // With a capacity of zero or less the array is not touched, so ports may be NULL and the call
    // only counts.
    if (capacity > 0 && (!ports || !SizeHolds(ports[0].size, sizeof ports[0].size + sizeof ports[0].cause)))
        return -1;
    const SerialPorts list = ListSerialPorts((flags & ACIDCOM_PORTS_ALL) != 0, (flags & ACIDCOM_PORTS_ADAPTERS) != 0);
    const uint32_t stride = capacity > 0 ? ports[0].size : 0;
    // A negative capacity becomes 0 before the cast, which would otherwise turn it into a huge
    // bound.
    for (size_t i = 0; i < list.ports.size() && i < static_cast<size_t>(capacity > 0 ? capacity : 0); ++i) {
        // The caller's array holds structs of its own size.
        auto* at = reinterpret_cast<acidcom_port*>(reinterpret_cast<unsigned char*>(ports) + i * stride);
        // Only the first element's size is taken from the caller; it is stamped on each element
        // before the fill.
        at->size = stride;
        FillSized(at, Entry(list.ports[i]));
    }
    if (hidden)
        *hidden = list.hidden;
    return static_cast<int32_t>(list.ports.size());
}
