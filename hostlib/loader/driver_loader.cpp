// SPDX-License-Identifier: MIT
#include "driver_loader.h"
#include "companion_loader.h"

#include "device_map.h"
#include "file_name.h"
#include "library_file.h"
#include "library_search.h"
#include "mode_text.h"
#include "text_encoding.h"

#include <cctype>
#include <vector>

#include <fmt/core.h>

namespace {

// A directory that lost its end entry must not send us through memory.
constexpr int MaxDirectoryEntries = 64;

bool Open(const std::string& path, Driver& driver, std::string& error) {
    driver.handle = OpenLibrary(path, error);
    if (driver.handle == nullptr)
        return false;
    // The path the system reports replaces the one asked for, since messages and the search for
    // the companion library go by it.
    driver.path = LoadedPath(driver.handle, path);
    return true;
}

// In the folders of LibraryFolders, then by the system's own search.
bool OpenByPort(int port, Driver& driver, std::string& error) {
    const std::string file = DeliverableFile(port);
    std::string looked;
    if (const std::string found = FindLibraryFile(file, looked); !found.empty())
        return Open(found, driver, error);
    std::string searched;
    driver.handle = OpenLibraryBySearch(file, searched);
    if (driver.handle == nullptr) {
        // Both searches have failed by now: looked holds the folders tried, searched the system's
        // own search.
        error = fmt::format("cannot find {}: not in {}, nor on {}; give its path with --library PATH", file, looked,
                            searched);
        return false;
    }
    driver.path = LoadedPath(driver.handle, file);
    return true;
}

// The entry whose signature text is exactly signature, or null.
void* FindInDirectory(const Driver& driver, std::string_view signature) {
    for (int i = 0; i < DirectorySize(driver); ++i) {
        if (driver.directory[i].Signature == signature)
            return driver.directory[i].Entry;
    }
    return nullptr;
}

// The cast takes its type from the field passed in, and nothing but the signature text vouches for
// it. The text and the field's type therefore have to be changed together.
template <typename Function> void Bind(const Driver& driver, std::string_view signature, Function& function) {
    function = reinterpret_cast<Function>(FindInDirectory(driver, signature));
}

// The variable of a port as it was before a run pointed it elsewhere.
struct SavedVariable {
    int port;
    bool set;
    std::string value;
};

// Keeps unset apart from set but empty, since RestoreVariable passes null for the first and "" for
// the second. The value is copied, so it does not depend on the variable that is about to change.
SavedVariable SaveVariable(int port) {
    const char* value = PortVariable(port);
    return {port, value != nullptr, value ? value : ""};
}

void RestoreVariable(const SavedVariable& saved) { PointPortAt(saved.port, saved.set ? saved.value.c_str() : nullptr); }

// Serves both text functions, which share one type. A missing function and a null result both give
// an empty string; other text is converted from code page 1252.
std::string TextOf(decltype(&TITRE) function) {
    if (function == nullptr)
        return {};
    const char* text = function();
    return text ? Cp1252ToUtf8(text) : std::string();
}

// Loads the library of the choice (by port when it names no file) and finds
// its functions in its directory.
bool OpenAndBind(const DriverChoice& choice, int port, Driver& driver, std::string& error) {
    if (choice.library.empty()) {
        if (!OpenByPort(port, driver, error))
            return false;
    } else {
        if (!Open(LibraryPathOfName(choice.library), driver, error))
            return false;
    }
    auto directory =
        reinterpret_cast<decltype(&DLLFUNCTIONDIRECTORY)>(LibrarySymbol(driver.handle, "DLLFUNCTIONDIRECTORY"));
    // Without this export there is nothing to look functions up in. The message is built before
    // UnloadDriver, which resets the driver and with it the path.
    if (directory == nullptr) {
        error = driver.path + " exports no DLLFUNCTIONDIRECTORY: not a measurement driver";
        UnloadDriver(driver);
        return false;
    }
    driver.directory = directory(0);
    Bind(driver, "PURE PASCAL double EAD(int)", driver.ead);
    Bind(driver, "PURE PASCAL asciiz NEAD(int)", driver.nead);
    Bind(driver, "PURE PASCAL asciiz NEA(int)", driver.nea);
    Bind(driver, "PURE PASCAL asciiz Titre()", driver.titre);
    Bind(driver, "PURE PASCAL asciiz Detail()", driver.detail);
    // The other four may stay null, and their callers test for that; a driver without EAD is
    // refused.
    if (driver.ead == nullptr) {
        error = driver.path + ": its function directory has no \"PURE PASCAL double EAD(int)\"";
        UnloadDriver(driver);
        return false;
    }
    return true;
}

// The port that the library's file name names ("ACIDCOM2.so"), or, without a
// library, the port given (2 by default); 0 when the name does not tell.
int PortOfLibraryName(const DriverChoice& choice) {
    if (choice.library.empty())
        return choice.port != 0 ? choice.port : 2;
    return PortNamedIn(Utf8Name(FilePath(choice.library).filename()));
}

} // namespace

// Tries each run of four characters from the left and returns the first that parses as a port. In
// "ACIDCOM2.so" that is "COM2" at index 4, followed by a period. In "COM12" the run "COM1" is
// followed by a digit, so the result is 0.
int PortNamedIn(std::string_view text) {
    // Written as i + 3 < size because size - 3 would wrap round for a text shorter than three
    // characters.
    for (size_t i = 0; i + 3 < text.size(); ++i) {
        int port = 0;
        const bool ends = i + 4 == text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 4]));
        if (ends && comm::ParseDeviceName(std::string(text.substr(i, 4)).c_str(), port))
            return port;
    }
    return 0;
}

// Works in stages: the port by file name, the device variables, the load, the port by the
// library's texts, then the copies of those texts. Variables changed for the load are put back
// when the load fails or the texts contradict --port.
LoadStatus LoadDriver(const DriverChoice& choice, Driver& driver, std::string& error) {
    driver = Driver{};
    const int named = PortOfLibraryName(choice);
    // Caught before anything is loaded or changed: --port 1 with ACIDCOM2.so ends here. A file
    // name that tells no port gives 0 and leaves the question to the texts.
    if (!choice.library.empty() && choice.port != 0 && named != 0 && named != choice.port) {
        error = fmt::format("--port {} contradicts {}, the driver of COM{}: give --port {} or leave --port out",
                            choice.port, choice.library, named, named);
        return LoadStatus::Contradicted;
    }
    std::vector<SavedVariable> saved;
    if (!choice.device.empty()) {
        for (int port = FirstPort; port <= LastPort; ++port) {
            if (named != 0 && port != named)
                continue;
            // Saved before PointPortAt overwrites it, as the old value is needed for the restore.
            saved.push_back(SaveVariable(port));
            if (!PointPortAt(port, choice.device.c_str())) {
                error = fmt::format("cannot set {} to {}", DeviceMapVariable(port), choice.device);
                return LoadStatus::Failed;
            }
        }
    }
    if (!OpenAndBind(choice, named, driver, error)) {
        for (const SavedVariable& variable : saved)
            RestoreVariable(variable);
        return LoadStatus::Failed;
    }
    const std::string title = TitleOf(driver);
    // The title decides when it names a port; the description is consulted only when it does not.
    const int texts = PortNamedIn(title) != 0 ? PortNamedIn(title) : PortNamedIn(DescriptionOf(driver));
    // This applies even when the file name agreed with --port, so a renamed library is still
    // caught by its own texts.
    if (!choice.library.empty() && choice.port != 0 && texts != 0 && texts != choice.port) {
        error = fmt::format("--port {} contradicts {}, which drives COM{} (its title: \"{}\")", choice.port,
                            driver.path, texts, title);
        UnloadDriver(driver);
        for (const SavedVariable& variable : saved)
            RestoreVariable(variable);
        return LoadStatus::Contradicted;
    }
    // The file name comes first, then --port, then the texts. With none of them the port stays 0,
    // meaning unknown.
    driver.port = named != 0 ? named : choice.port != 0 ? choice.port : texts;
    driver.deviceGiven = !choice.device.empty();
    driver.title = title;
    driver.description = DescriptionOf(driver);
    for (int channel = 0; channel < 3; ++channel)
        driver.channelNames[channel] = ChannelName(driver, channel);
    // The device went to every port while the port was unknown; now only to the driver's.
    for (const SavedVariable& variable : saved) {
        if (driver.port != 0 && variable.port != driver.port)
            RestoreVariable(variable);
    }
    return LoadStatus::Loaded;
}

// Checked in order of precedence: --device for this port, or for any port when the driver's is
// unknown, then a choice made in the process, then the environment variable.
std::string DeviceSource(const Driver& driver, int port) {
    if (driver.deviceGiven && (driver.port == 0 || driver.port == port))
        return "--device";
    if (comm::PortChosenInProcess(port))
        return "chosen by the program";
    return PortMappedByEnvironment(port) ? DeviceMapVariable(port) : "";
}

std::string IgnoredDeviceVariable(int port) {
    const char* value = PortVariable(port);
    // Nothing to report when the variable is unset, empty or in effect, so the message below is
    // reached only by a value that was set and not used.
    if (value == nullptr || *value == '\0' || PortMappedByEnvironment(port))
        return {};
    // cmd's set keeps the quotes: set ACIDCOM_COM2="COM5" holds them in the value.
    const bool quoted = value[0] == '"' || value[0] == '\'';
    return fmt::format("{}={} is ignored: it is no COM port (COM5, \\\\.\\COM12) nor device server's URL, so COM{} is "
                       "the system's own COM{}{}",
                       DeviceMapVariable(port), Printable(value), port, port,
                       quoted ? fmt::format(" (in cmd, set it without quotes: set {}=COM5)", DeviceMapVariable(port))
                              : "");
}

// A driver that was let go of has a null handle, so its library is not closed twice. The reset at
// the end makes a second call harmless. The companion library stays loaded, being shared for the
// run.
void UnloadDriver(Driver& driver) {
    if (driver.handle != nullptr)
        CloseLibrary(driver.handle);
    driver = Driver{};
}

int DirectorySize(const Driver& driver) {
    int size = 0;
    // The limit is tested before the entry is read, so entry 64 is never touched. A null
    // directory, as after LetGoOfFoundLibrary, counts as 0 entries.
    while (driver.directory != nullptr && size < MaxDirectoryEntries && driver.directory[size].Signature != nullptr)
        ++size;
    return size;
}

std::string TitleOf(const Driver& driver) { return driver.letGo ? driver.title : TextOf(driver.titre); }

std::string DescriptionOf(const Driver& driver) { return driver.letGo ? driver.description : TextOf(driver.detail); }

// Before the library is let go of, this asks NEAD and falls back to "channel N". Afterwards
// channels 0 to 2 come from the copies made at the load, fallback included, and another number
// such as 3 gives "channel 3".
std::string ChannelName(const Driver& driver, int channel) {
    if (driver.letGo && channel >= 0 && channel <= 2)
        return driver.channelNames[channel];
    const char* name = !driver.letGo && driver.nead ? driver.nead(static_cast<int16_t>(channel)) : nullptr;
    if (name == nullptr || *name == '\0')
        return "channel " + std::to_string(channel);
    return Cp1252ToUtf8(name);
}

// Does nothing for a library the user named, for a driver not loaded, or when the port is unknown,
// since the companion has to be told which port to read.
void LetGoOfFoundLibrary(const DriverChoice& choice, Driver& driver) {
    if (!choice.library.empty() || driver.handle == nullptr || driver.port == 0)
        return;
    // Looked up while the driver is still loaded: without a companion the function returns and the
    // driver remains usable.
    driver.companion = CompanionBeside(driver);
    if (driver.companion == nullptr)
        return;
    CloseLibrary(driver.handle);
    driver.handle = nullptr;
    // The directory and the function pointers lead into the library just closed, so they are
    // cleared with the handle. The path, port and text copies belong to the Driver and remain.
    driver.directory = nullptr;
    driver.ead = nullptr;
    driver.nead = nullptr;
    driver.nea = nullptr;
    driver.titre = nullptr;
    driver.detail = nullptr;
    driver.letGo = true;
}

LoadStatus LoadDrivers(const std::vector<DriverChoice>& choices, DriverUse use, std::vector<Driver>& drivers,
                       std::string& error) {
    drivers.resize(choices.size());
    for (size_t i = 0; i < choices.size(); ++i) {
        // On a failure the drivers before this one are still loaded and those after it are empty;
        // UnloadDriver accepts both.
        if (const LoadStatus status = LoadDriver(choices[i], drivers[i], error); status != LoadStatus::Loaded)
            return status;
        // Done before the next choice is loaded, so a port is already free if a later library
        // opens the same one.
        if (use == DriverUse::Readings)
            LetGoOfFoundLibrary(choices[i], drivers[i]);
    }
    return LoadStatus::Loaded;
}
