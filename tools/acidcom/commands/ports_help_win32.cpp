// SPDX-License-Identifier: MIT
#include "ports_help.h"

// Gives the ports command its Windows words, under the same PortsHelp name as the Linux ones, so a
// program links just one of the two definitions. The fields are the same on both sides because
// ListPorts and SetUpPorts read them without asking for the platform. A new field in PortsTexts
// needs its text here too, or it is a null pointer.
const PortsTexts PortsHelp{
    .description = "List the serial ports of this machine and whether each can be opened now: the COM ports that "
                   "Windows's device map (HARDWARE\\DEVICEMAP\\SERIALCOMM) names, and any other of COM1 to COM256 "
                   "that opens, then the devices that ACIDCOM_COM1 to ACIDCOM_COM4 point at.",
    .notes = "A port that cannot be opened says why: missing, or busy (another program holds it; Windows does not "
             "say which). With --verbose, a port shows on a line under it what the Device Manager knows of it: its "
             "name there (\"USB Serial Port (COM5)\"), the VID:PID and serial number of a USB adapter, and its "
             "device in the device map.",
    .allGloss = "list every port (as Windows lists them all anyway, for commands written for Linux)",
    .verboseGloss = "also show each port's name in the Device Manager, the VID:PID and serial number of a USB serial "
                    "adapter, and its device in Windows's device map",
    .noneFound = "No serial ports found: Windows's device map names none, and none of COM1 to COM256 opens.",
    .hidden = "{} ports not shown",
};
