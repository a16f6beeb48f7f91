// File names are UTF-8 throughout the host side; the system takes them in
// its own form (wide on Windows), so that a name such as "mesures_été.csv"
// names the same file everywhere.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// The path of a UTF-8 file name.
inline std::filesystem::path FilePath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The UTF-8 name of a path.
inline std::string Utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// fopen of a UTF-8 file name; the file is not handed to programs that this
// one starts (where the system can say so). Null with errno set on failure.
std::FILE* OpenFile(const std::string& utf8, const char* mode);

// The device that Windows takes a file name for ("COM2" for "com2.csv",
// "NUL" for "nul.txt"), whatever folder it is in; empty for a name of a file.
// A bare device name ("NUL", "COM2") names its device on purpose and is left
// alone; with an extension it was meant for a file, which Windows would not
// make: it would write to the device instead (a log into the meter's port).
std::string WindowsDeviceOfFileName(std::string_view utf8);

// Why the system would not make a file of that name, to say so before
// anything is written: on Windows a name it takes for a device; empty when
// it would make the file.
std::string FileNameProblem(const std::string& utf8);
