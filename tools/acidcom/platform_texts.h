// SPDX-License-Identifier: MIT
// The words of acidcom's help and messages that name the platform's own
// things: its driver files, its serial devices, its requests to end, the
// remedies and the examples that its own shells run (cmd and Windows
// PowerShell 5.1 have no 'quotes', tee or &&; the Windows build writes no
// PNG). Literals, so that the texts join them where they are written.
#pragma once

#ifdef _WIN32
#define ACIDCOM_DRIVER_FILES "ACIDCOM1.DLL or ACIDCOM2.DLL"
#define ACIDCOM_DRIVER_SEARCH "next to acidcom.exe"
#define ACIDCOM_EXAMPLE_DEVICE "COM5"
#define ACIDCOM_SECOND_DEVICE "COM6"
#define ACIDCOM_DEVICE_FORMS "a COM port of this machine such as COM5 or \\\\.\\COM12"
#define ACIDCOM_UNUSABLE_DEVICE                                                                                        \
    "Windows opens no such device: give a COM port (COM5, \\\\.\\COM12; without quotes) or a device server's URL "     \
    "(socket://HOST:PORT, rfc2217://HOST:PORT)"
#define ACIDCOM_DEFAULT_DEVICES "the system's COM1 to COM4"
#define ACIDCOM_OTHER_ENDINGS "Ctrl-Break and the closing of the console"
#define ACIDCOM_STOP_REQUESTS "Ctrl-C, Ctrl-Break or the closing of the console"
#define ACIDCOM_UNSEEN_HOLDER_REMEDY                                                                                   \
    "; close the program that has it open (a terminal program, the meter's own software, another acidcom) and try "    \
    "again"
#define ACIDCOM_MISSING_REMEDY                                                                                         \
    "; 'acidcom ports' lists the COM ports of this machine (the Device Manager shows them under Ports (COM & LPT)), "  \
    "and --device COMn points COM{} at one"
#define ACIDCOM_DEMO_DRIVER "ACIDCOM2.DLL"
#define ACIDCOM_DEMO_METER "behind a TCP port of this machine (socket://127.0.0.1:PORT)"
#define ACIDCOM_THEN "\n  "
#define ACIDCOM_CHART_EXAMPLE "titration.svg"
#define ACIDCOM_SAVED_OUTPUT "> readings.txt"
#define ACIDCOM_END_OF_INPUT "Ctrl-Z, then Enter"
#define ACIDCOM_DENIED_DETAIL ""
#define ACIDCOM_HOLDER_DETAIL ""
#else
#define ACIDCOM_DRIVER_FILES "ACIDCOM1.so or ACIDCOM2.so"
#define ACIDCOM_DRIVER_SEARCH "next to acidcom, else in the installed libraries, else on the dynamic linker's path"
#define ACIDCOM_EXAMPLE_DEVICE "/dev/ttyUSB0"
#define ACIDCOM_SECOND_DEVICE "/dev/ttyUSB1"
#define ACIDCOM_DEVICE_FORMS "a serial device such as /dev/ttyUSB0 or /dev/serial/by-id/..."
#define ACIDCOM_UNUSABLE_DEVICE "no device of that name can be opened"
#define ACIDCOM_DEFAULT_DEVICES "/dev/ttyS0 to /dev/ttyS3"
#define ACIDCOM_OTHER_ENDINGS "SIGTERM and SIGHUP"
#define ACIDCOM_STOP_REQUESTS "Ctrl-C (SIGINT) or SIGTERM"
#define ACIDCOM_UNSEEN_HOLDER_REMEDY " (as root, 'acidcom ports' shows which)"
#define ACIDCOM_MISSING_REMEDY                                                                                         \
    "; 'acidcom ports' lists the serial devices of this machine, and --device PATH points COM{} at one"
#define ACIDCOM_DEMO_DRIVER "ACIDCOM2.so"
#define ACIDCOM_DEMO_METER "on a pseudo-terminal"
#define ACIDCOM_THEN " && "
#define ACIDCOM_CHART_EXAMPLE "titration.png"
#define ACIDCOM_SAVED_OUTPUT "| tee readings.txt"
#define ACIDCOM_END_OF_INPUT "Ctrl-D"
#define ACIDCOM_DENIED_DETAIL " (with the group to join, when a group may open it)"
#define ACIDCOM_HOLDER_DETAIL " (named by its process id and command)"
#endif
