// SPDX-License-Identifier: MIT
// A library file loaded as the system loads it for a host program: dlopen on
// POSIX, LoadLibraryW on Windows. One declaration; library_file_posix.cpp and
// library_file_win32.cpp define it.
#pragma once

#include <string>
#include <vector>

// The file of a port's deliverable: "ACIDCOM2.so", "ACIDCOM2.DLL".
std::string DeliverableFile(int port);

// The companion library's file: "libacidcom.so.1", "libacidcom-1.dll".
extern const char* const CompanionFile;

// Loads the file at path (UTF-8). Null, with error saying "cannot load PATH:
// cause", when it does not load.
void* OpenLibrary(const std::string& path, std::string& error);

// Loads a file by its bare name through the system's own search; null when
// that finds none. searched names that search for messages.
void* OpenLibraryBySearch(const std::string& file, std::string& searched);

// The address of an export of the library; null when it has none.
void* LibrarySymbol(void* handle, const char* name);

// Unloads the library; its unload step runs.
void CloseLibrary(void* handle);

// The file the system loaded for the handle; fallback when it does not say.
std::string LoadedPath(void* handle, const std::string& fallback);

// The folders a deliverable is looked for in, first to last: beside the
// program first.
std::vector<std::string> LibraryFolders();

// A name as the user gave it, made a path: a bare file name is a file in the
// current folder, not a name for the system to search.
std::string LibraryPathOfName(const std::string& name);
