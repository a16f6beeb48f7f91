/*
 * Finds a driver library, loads it and fills a Driver with the functions it offers. LoadDriver
 * settles the port, maps it to a chosen device, opens the library by path or by port, then looks
 * up the functions by their signature texts in the directory that the library exports. The
 * pointers in a Driver lead into the library, so they hold only until UnloadDriver. A failed load
 * gives false and a message in error.
 */
#include "driver_loader.h"

#include "device_map.h"
#include "text_encoding.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <vector>

namespace {

// A directory that lost its end entry must not send us through memory.
constexpr int MaxDirectoryEntries = 64;

std::string LibraryFileOfPort(int port) { return "ACIDCOM" + std::to_string(port) + ".so"; }

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    // readlink ends the path with no zero byte, so the returned length bounds the string. On
    // failure the result is empty and OpenByPort skips the folders around the executable.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path();
}

std::string LoadedPath(void* handle, const std::string& fallback) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && *map->l_name)
        return map->l_name;
    return fallback;
}

bool Open(const std::string& path, Driver& driver, std::string& error) {
    // Clears an older error, so that the text read below belongs to this dlopen.
    dlerror();
    driver.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (driver.handle == nullptr) {
        const char* cause = dlerror();
        error = "cannot load " + path + ": " + (cause ? cause : "unknown error");
        return false;
    }
    driver.path = LoadedPath(driver.handle, path);
    return true;
}

// Next to acidcom (a build folder), then the installed libraries beside an
// installed acidcom and in the configured prefix, then the dynamic linker's path.
bool OpenByPort(int port, Driver& driver, std::string& error) {
    const std::string file = LibraryFileOfPort(port);
    const std::string here = ExecutableDirectory();
    std::vector<std::string> candidates{ACIDCOM_LIBDIR};
    if (!here.empty())
        candidates.insert(candidates.begin(), {here, here + "/../" ACIDCOM_RELATIVE_LIBDIR});
    std::vector<std::string> folders;
    for (const std::string& folder : candidates) {
        std::error_code failed;
        // Resolves links and "..", so a folder reached by two spellings is tried and listed once;
        // one that cannot be resolved comes back empty and is dropped.
        const std::string normal = std::filesystem::weakly_canonical(folder, failed).string();
        if (!normal.empty() && std::find(folders.begin(), folders.end(), normal) == folders.end())
            folders.push_back(normal);
    }
    std::string looked;
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + file;
        // The first folder that has the file decides: if it fails to load there, its own error is
        // told and no later copy is tried.
        if (access(candidate.c_str(), F_OK) == 0)
            return Open(candidate, driver, error);
        looked += folder + ", ";
    }
    dlerror();
    // A name without a slash makes dlopen search the linker's path.
    driver.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (driver.handle == nullptr) {
        error = "cannot find " + file + ": not in " + looked + "nor on the dynamic linker's path";
        return false;
    }
    driver.path = LoadedPath(driver.handle, file);
    return true;
}

template <typename Function> void Bind(const Driver& driver, std::string_view signature, Function& function) {
    function = reinterpret_cast<Function>(FindInDirectory(driver, signature));
}

std::string TextOf(const char* (*function)()) {
    if (function == nullptr)
        return {};
    const char* text = function();
    return text ? Cp1252ToUtf8(text) : std::string();
}

} // namespace

// Finds "com" in either case followed by a single digit from 1 to 4: "ACIDCOM2.so" gives 2,
// "COM12" gives 0 because another digit follows.
int PortNamedIn(std::string_view text) {
    for (size_t i = 0; i + 3 < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) == 'c' &&
            std::tolower(static_cast<unsigned char>(text[i + 1])) == 'o' &&
            std::tolower(static_cast<unsigned char>(text[i + 2])) == 'm' && text[i + 3] >= '1' && text[i + 3] <= '4' &&
            (i + 4 == text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 4]))))
            return text[i + 3] - '0';
    }
    return 0;
}

// 0 means the port is unknown, which is left for a library given without a port whose file name
// does not tell it.
int PortOfChoice(const DriverChoice& choice) {
    if (choice.port != 0)
        return choice.port;
    if (choice.library.empty())
        return 2;
    return PortNamedIn(std::filesystem::path(choice.library).filename().string());
}

bool LoadDriver(const DriverChoice& choice, Driver& driver, std::string& error) {
    driver = Driver{};
    const int port = PortOfChoice(choice);
    // The map is set before the library is opened, as PointPortAt covers only libraries loaded
    // from then on.
    if (!choice.device.empty()) {
        if (port == 0) {
            error = "cannot tell which port " + choice.library + " drives, so --device needs --port";
            return false;
        }
        if (!PointPortAt(port, choice.device)) {
            error = "cannot set " + DeviceMapVariable(port) + " to " + choice.device;
            return false;
        }
    }
    if (choice.library.empty()) {
        if (!OpenByPort(port, driver, error))
            return false;
    } else {
        // A bare file name is a file here, not a name for the linker to search.
        const std::string path = choice.library.find('/') == std::string::npos ? "./" + choice.library : choice.library;
        if (!Open(path, driver, error))
            return false;
    }
    dlerror();
    auto directory = reinterpret_cast<decltype(&DLLFUNCTIONDIRECTORY)>(dlsym(driver.handle, "DLLFUNCTIONDIRECTORY"));
    if (directory == nullptr) {
        // The message is built first, since UnloadDriver clears driver.path.
        error = driver.path + " exports no DLLFUNCTIONDIRECTORY: not a measurement driver";
        UnloadDriver(driver);
        return false;
    }
    driver.directory = directory(0);
    // Bind searches driver.directory, so it must come after the directory is stored; a signature
    // has to match to the letter, else its pointer becomes null.
    Bind(driver, "PURE PASCAL double EAD(int)", driver.ead);
    Bind(driver, "PURE PASCAL asciiz NEAD(int)", driver.nead);
    Bind(driver, "PURE PASCAL asciiz NEA(int)", driver.nea);
    Bind(driver, "PURE PASCAL asciiz Titre()", driver.titre);
    Bind(driver, "PURE PASCAL asciiz Detail()", driver.detail);
    // Only EAD is required; TitleOf, DescriptionOf and ChannelName cope with a missing function.
    if (driver.ead == nullptr) {
        error = driver.path + ": its function directory has no \"PURE PASCAL double EAD(int)\"";
        UnloadDriver(driver);
        return false;
    }
    // The title serves as the last clue and needs titre bound; port stays 0 if it names none
    // either.
    driver.port = port != 0 ? port : PortNamedIn(TitleOf(driver));
    return true;
}

void UnloadDriver(Driver& driver) {
    if (driver.handle != nullptr)
        dlclose(driver.handle);
    driver = Driver{};
}

void* FindInDirectory(const Driver& driver, std::string_view signature) {
    for (int i = 0; i < DirectorySize(driver); ++i) {
        if (driver.directory[i].Signature == signature)
            return driver.directory[i].Entry;
    }
    return nullptr;
}

// Counts up to the entry with a null signature; a null directory gives 0.
int DirectorySize(const Driver& driver) {
    int size = 0;
    while (driver.directory != nullptr && size < MaxDirectoryEntries && driver.directory[size].Signature != nullptr)
        ++size;
    return size;
}

std::string TitleOf(const Driver& driver) { return TextOf(driver.titre); }

std::string DescriptionOf(const Driver& driver) { return TextOf(driver.detail); }

std::string ChannelName(const Driver& driver, int channel) {
    const char* name = driver.nead ? driver.nead(static_cast<int16_t>(channel)) : nullptr;
    if (name == nullptr || *name == '\0')
        return "channel " + std::to_string(channel);
    return Cp1252ToUtf8(name);
}
