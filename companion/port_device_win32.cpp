// The device of a port on Windows, which names no program that holds a port.
#include "port_device.h"

#include "port_map.h"

const char* PortDevice(int port) { return comm::DeviceOfPort(port); }

long PortHolder(const char*) { return 0; }
