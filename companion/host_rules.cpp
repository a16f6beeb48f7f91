// SPDX-License-Identifier: MIT
// The host side's rules as calls, for a binding in another language: the
// channel words, the reading's time limits, the port of a deliverable's file
// name and the devices a port takes. Each is the rule acidcom itself follows.
#include "comm.h"
#include "driver_loader.h"
#include "libacidcom.h"
#include "log_schema.h"
#include "port_map.h"
#include "serial_line.h"

#include <cstring>

extern "C" {

int32_t acidcom_channel_of_word(const char* word) { return word ? ChannelOfWord(word) : -1; }

const char* acidcom_channel_key(int32_t channel) {
    return channel >= 0 && channel < 3 ? Channels[channel].key : nullptr;
}

int32_t acidcom_read_limit_ms(void) { return ReadTimeoutMs; }

int32_t acidcom_late_reply_ms(void) { return static_cast<int32_t>(OwedForMs); }

int32_t acidcom_port_of_library(const char* file_name) { return file_name ? PortNamedIn(file_name) : 0; }

int32_t acidcom_takes_device(const char* device) {
    if (!device)
        return 0;
    const size_t length = std::strlen(device);
    return length < comm::DeviceNameLimit && (length == 0 || comm::OpensDeviceNamed(device)) ? 1 : 0;
}

} // extern "C"
