// SPDX-License-Identifier: MIT
#include "ports_help.h"

// Gives the ports command its Linux words: the help text, the glosses of its two flags, and the
// lines for an empty list and for devices left out. ListPorts hands hidden to fmt as a format
// string at run time, so it must keep one {} for the count, and any other brace in it would have
// to be doubled. noneFound is printed as an argument, where braces have no meaning.
const PortsTexts PortsHelp{
    .description =
        "List the serial devices of this machine and whether each can be opened now: first the stable names in "
        "/dev/serial/by-id (with the device each leads to, even when that is gone), then /dev/ttyS*, /dev/ttyUSB* "
        "and /dev/ttyACM*, then the devices that ACIDCOM_COM1 to ACIDCOM_COM4 point at.",
    .notes = "A device that cannot be opened says why: missing, permission denied (with its group), busy (with the "
             "programs that hold it), or no hardware behind it. With --verbose, a USB serial adapter shows, on a line "
             "under its device, its description (product and manufacturer), VID:PID and serial number as sysfs gives "
             "them (/sys/class/tty/NAME/device and the USB device above it): two adapters of one kind "
             "differ in their serial numbers (and keep them in /dev/serial/by-id).",
    .allGloss = "also list the /dev/ttyS* that have no hardware behind them (most machines have dozens)",
    .verboseGloss = "also show the description, VID:PID and serial number of each USB serial adapter",
    .noneFound = "No serial devices found in /dev/serial/by-id, /dev/ttyS*, /dev/ttyUSB* or /dev/ttyACM*.",
    .hidden = "{} /dev/ttyS* without hardware behind them not shown; --all lists them",
};
