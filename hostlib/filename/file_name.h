// SPDX-License-Identifier: MIT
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

// The device that Windows takes a file name for ("COM2" for "com2.csv" and
// for a bare "com2", "NUL" for "nul.txt"), whatever folder it is in; empty
// for a name of a file. Every Windows takes these names for its devices, with
// or without an extension: a log named com6 would go into the port COM6.
std::string WindowsDeviceOfFileName(std::string_view utf8);

// Why the system would not make a file of that name, to say so before
// anything is written: on Windows a name it takes for a device; empty when
// it would make the file. The one check of every file that a command writes.
std::string FileNameProblem(const std::string& utf8);

// Creates (mode "w", "wb") or opens to add to (mode "a", "ab") a file that a
// command writes, through OpenFile. Null with error set when FileNameProblem
// refuses the name or the system does not make the file ("cannot create
// PATH: " and the system's words).
std::FILE* CreateOutputFile(const std::string& utf8, const char* mode, std::string& error);
