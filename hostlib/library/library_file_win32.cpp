// SPDX-License-Identifier: MIT
#include "library_file.h"

#include "file_name.h"
#include "system_text.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include <fmt/core.h>

namespace {

// The width of a PE image by its machine field: 32 or 64; 0 when the file is
// no image of x86 or x64 (or cannot be read).
int ImageWidth(const std::filesystem::path& file) {
    std::FILE* image = _wfopen(file.c_str(), L"rb");
    if (image == nullptr)
        return 0;
    unsigned char header[0x40] = {};
    unsigned char signature[6] = {};
    const bool read = std::fread(header, 1, sizeof header, image) == sizeof header && header[0] == 'M' &&
                      header[1] == 'Z' &&
                      std::fseek(image, header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16, SEEK_SET) == 0 &&
                      std::fread(signature, 1, sizeof signature, image) == sizeof signature;
    std::fclose(image);
    if (!read || std::memcmp(signature, "PE\0\0", 4) != 0)
        return 0;
    const unsigned machine = signature[4] | signature[5] << 8;
    return machine == IMAGE_FILE_MACHINE_I386 ? 32 : machine == IMAGE_FILE_MACHINE_AMD64 ? 64 : 0;
}

// Why the file did not load, in the system's words; for a DLL of the other
// width, which width this program needs and which download has it.
std::string LoadFailure(const std::filesystem::path& file, int error) {
    constexpr int OwnWidth = sizeof(void*) * 8;
    const int width = ImageWidth(file);
    if (width != 0 && width != OwnWidth)
        return fmt::format("{}: it is a {}-bit DLL, and this acidcom.exe is {}-bit: it loads {}-bit DLLs only; take "
                           "the DLLs of acidcom-windows-{}.zip, or the acidcom.exe of acidcom-windows-{}.zip",
                           SystemErrorText(error), width, OwnWidth, OwnWidth, OwnWidth == 64 ? "x64" : "x86",
                           width == 64 ? "x64" : "x86");
    return SystemErrorText(error);
}

// The file of a module: the program's own for null.
std::string ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(module, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0])
        return {};
    return Utf8Name(std::filesystem::path(std::wstring(path, length)));
}

// Loads the file as LoadLibraryW does; the program, not a dialog box, says
// that a library does not load.
HMODULE LoadQuietly(const std::filesystem::path& file) {
    const UINT modes = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = ::LoadLibraryW(file.c_str());
    const DWORD error = ::GetLastError();
    ::SetErrorMode(modes);
    ::SetLastError(error);
    return module;
}

} // namespace

std::string DeliverableFile(int port) { return "ACIDCOM" + std::to_string(port) + ".DLL"; }

const char* const CompanionFile = "libacidcom-1.dll";

void* OpenLibrary(const std::string& path, std::string& error) {
    std::error_code unknown;
    // A relative path is the current folder's, never one for the system's DLL search.
    const std::filesystem::path file = std::filesystem::absolute(FilePath(path), unknown);
    HMODULE module = LoadQuietly(unknown ? FilePath(path) : file);
    if (module == nullptr)
        error = "cannot load " + path + ": " + LoadFailure(unknown ? FilePath(path) : file, LastSystemError());
    return reinterpret_cast<void*>(module);
}

void* OpenLibraryBySearch(const std::string& file, std::string& searched) {
    searched = "the system's DLL search path";
    return reinterpret_cast<void*>(LoadQuietly(FilePath(file)));
}

void* LibrarySymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}

void CloseLibrary(void* handle) { ::FreeLibrary(static_cast<HMODULE>(handle)); }

std::string LoadedPath(void* handle, const std::string& fallback) {
    const std::string path = ModulePath(static_cast<HMODULE>(handle));
    return path.empty() ? fallback : path;
}

// The program's own folder, where the download puts the DLLs beside acidcom.exe.
std::vector<std::string> LibraryFolders() {
    const std::string program = ModulePath(nullptr);
    if (program.empty())
        return {};
    return {Utf8Name(FilePath(program).parent_path())};
}

std::string LibraryPathOfName(const std::string& name) {
    return name.find_first_of("/\\:") == std::string::npos ? ".\\" + name : name;
}
