// SPDX-License-Identifier: MIT
#include "com_port_name.h"

#include <cstring>

namespace comm {

namespace {

bool StartsWithCom(const char* text) {
    return (text[0] == 'C' || text[0] == 'c') && (text[1] == 'O' || text[1] == 'o') &&
           (text[2] == 'M' || text[2] == 'm');
}

} // namespace

int ComPortNumber(const char* text) {
    // The device namespace's form, which is the only one for ports past COM9.
    const bool devicePath = std::strncmp(text, "\\\\.\\", 4) == 0;
    if (devicePath)
        text += 4;
    if (!StartsWithCom(text))
        return devicePath ? -1 : 0;
    const char* digits = text + 3;
    // No leading zero: "COM05" is no name the system gives a port.
    if (digits[0] < '1' || digits[0] > '9')
        return -1;
    int number = 0;
    for (const char* c = digits; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || c - digits >= 3)
            return -1;
        number = number * 10 + (*c - '0');
    }
    return number <= ComNumberLimit ? number : -1;
}

} // namespace comm
