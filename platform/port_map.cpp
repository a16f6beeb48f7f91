#include "port_map.h"

#include "mode_text.h"

namespace comm {

namespace {

const char* const PathVariables[ComPortCount] = {"ACIDCOM_COM1", "ACIDCOM_COM2", "ACIDCOM_COM3", "ACIDCOM_COM4"};

} // namespace

const char* DeviceMapVariable(int port) {
    return port >= 1 && port <= ComPortCount ? PathVariables[port - 1] : nullptr;
}

} // namespace comm
