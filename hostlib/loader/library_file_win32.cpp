#include "library_file.h"

#include "file_name.h"

#include <windows.h>

#include <system_error>

namespace {

std::string SystemCause() { return std::system_category().message(static_cast<int>(::GetLastError())); }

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
        error = "cannot load " + path + ": " + SystemCause();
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
