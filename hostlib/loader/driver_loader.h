// SPDX-License-Identifier: MIT
// Loads a driver library as a host program does: dlopen, then the function
// directory, then calls through the addresses the directory hands out.
#pragma once

#include "acidcom.h"

#include <string>
#include <string_view>
#include <vector>

// What the user asked for: a library file, or the port whose library
// (ACIDCOM1.so or ACIDCOM2.so) is searched for; and the device to point the
// library's port at for this run.
struct DriverChoice {
    std::string library; // path of the library file; empty: search by port
    int port = 0;        // 1 or 2; 0 when not given
    std::string device;  // empty: keep the device map as it is
};

struct CompanionLibrary;

struct Driver {
    void* handle = nullptr;
    std::string path;         // the file that was loaded
    int port = 0;             // the COM port the library drives, 0 when it does not say
    bool deviceGiven = false; // --device chose the device of that port (of every port, when port is 0)
    bool deviceByName = false; // a host named the device itself, not a port: hints name the device alone
    DirectoryEntry* directory = nullptr;
    // Found in the directory by their signature texts; only ead is sure to be set.
    decltype(&EAD) ead = nullptr;
    decltype(&NEAD) nead = nullptr;
    decltype(&NEA) nea = nullptr;
    decltype(&TITRE) titre = nullptr;
    decltype(&DETAIL) detail = nullptr;
    // Let go of once its texts were read: the readings go through the
    // companion library on port, by the same rules, each with its status.
    bool letGo = false;
    const CompanionLibrary* companion = nullptr;
    std::string title, description; // as read at the load, in UTF-8
    std::string channelNames[3];    // NEAD of channels 0 to 2 at the load, in UTF-8; empty when none
};

enum class LoadStatus {
    Loaded,
    Failed,       // the library cannot be loaded, or is no driver
    Contradicted, // its file name, title or description names another port than --port
};

// Points the port at the chosen device, then loads the library (whose
// start-up opens the port) and looks its functions up in its directory. When
// the file name does not tell the library's port, the device is given to
// every port while it loads, and the port is then taken from its title or
// description. Sets error, naming the file and the cause, unless Loaded.
LoadStatus LoadDriver(const DriverChoice& choice, Driver& driver, std::string& error);

// Where the device of the port comes from, for messages: "--device",
// "ACIDCOM_COM2", or empty for the default device.
std::string DeviceSource(const Driver& driver, int port);

// What the port's variable holds when the platform ignores it (on Windows a
// value that is neither a COM port nor a URL, such as cmd's quoted "COM5"),
// so the port stays the system's own: 'ACIDCOM_COM2="COM5" is ignored: ...'.
// Empty when the variable is unset, empty or read.
std::string IgnoredDeviceVariable(int port);

// The port 1 to 4 that a text names as "COMn" (any case), as the file name
// "ACIDCOM2.so" and the title "... en Com2:" do; 0 when it names none.
int PortNamedIn(std::string_view text);

// Unloads the library; its unload step runs. Safe on a driver never loaded.
void UnloadDriver(Driver& driver);

// Unloads a library that was found by its port, keeping what was read of it,
// so that the port is free for the readings of the companion library beside
// it; a library the user named, or one without a companion, is kept and read
// through as a host does.
void LetGoOfFoundLibrary(const DriverChoice& choice, Driver& driver);

// What a front end does with a driver: looks at the library itself (its
// texts and directory), or reads the meter. A library found by its port is
// then let go of once its texts are read, and the readings go through the
// companion library on its port, each with its status; one named by
// --library is read through as a host does.
enum class DriverUse { Library, Readings };

// Loads the driver of each choice into drivers (sized to the choices), in
// their order, letting go of each as use asks; stops at the first that does
// not load and gives its status, with error. The caller unloads them all.
LoadStatus LoadDrivers(const std::vector<DriverChoice>& choices, DriverUse use, std::vector<Driver>& drivers,
                       std::string& error);

// The number of entries before the null end entry.
int DirectorySize(const Driver& driver);

// A text of the library as UTF-8; empty when the function is missing.
std::string TitleOf(const Driver& driver);
std::string DescriptionOf(const Driver& driver);
// The NEAD name of a channel ("pH", "mV", "°C"), or "channel N" when empty.
std::string ChannelName(const Driver& driver, int channel);
