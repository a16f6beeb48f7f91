// SPDX-License-Identifier: MIT
// Looks at a serial device the way the driver's port would meet it: does it
// exist, may we open it, is it a serial line, does another program hold it.
// One declaration; device_probe_linux.cpp and device_probe_win32.cpp define
// what the system tells, device_probe.cpp the rest.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

enum class DeviceState {
    Usable,       // opens, is a terminal, nobody holds it
    Missing,      // no such file
    DanglingLink, // a link (as in /dev/serial/by-id) to a device that is gone
    NoPermission, // exists, but this user may not open it
    Busy,         // another program holds it
    NotTerminal,  // opens, but is no serial line (/dev/null, a file, ...)
    NoHardware,   // the node exists but nothing answers behind it (EIO, ENXIO, ENODEV)
    Failed,       // any other failure of open
};

struct Holder {
    pid_t pid;
    std::string name; // the program's name from /proc/PID/comm
};

struct DeviceReport {
    DeviceState state = DeviceState::Failed;
    std::string target;             // where a link leads, when path is one
    int error = 0;                  // errno of the failed open; on Windows, GetLastError's code
    std::string owner;              // "root:dialout crw-rw----" of the node
    std::string user;               // the user who owns the node
    std::string group;              // the group of the node
    bool groupMayOpen = false;      // the group may read and write, and is not root's
    bool groupNotInSession = false; // the user is in that group, this login not yet
    std::vector<Holder> holders;    // programs that hold the device, when we can see them
    bool heldWithoutLock = false;   // busy by a lock file or an open descriptor of those holders
};

// Takes the device as the driver's port does and lets it go again, or finds
// why it cannot be taken. Never writes to the device or changes its settings.
DeviceReport ProbeDevice(const std::string& path);

// The system's words for the report's error.
std::string ErrorText(const DeviceReport& report);

// What a busy device's account adds where the system names no holder: ""
// on Linux, which names them where it may; on Windows, that it never does.
extern const char* const UnseenHolders;

// A short account of the report for a list of devices: "can be opened",
// "busy: held by 4242 (minicom)", "permission denied (group dialout)".
std::string DescribeState(const DeviceReport& report);

// The programs that hold the device's lock, looked for until one does or
// waitMs have passed: one that reads the device now and then holds it only
// while it reads. Never takes the lock itself. None at once on Windows.
std::vector<Holder> WatchLockHolders(const std::string& path, int waitMs);

// "4242 (minicom), 4250 (cat)".
std::string ListHolders(const std::vector<Holder>& holders);

// Where the link at path leads, as an absolute path, whether or not that
// exists; empty when path is no link (always on Windows, whose ports are names).
std::string LinkTarget(const std::string& path);
