// SPDX-License-Identifier: MIT
#include "log_file.h"

#include "file_name.h"

#include <windows.h>

#include <cerrno>

namespace {

// Windows's byte-range locks are mandatory: the lock is a byte past any data
// a log can hold, so that others may read the log while it is written.
constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;

HANDLE Handle(const LogFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// The errno that the callers print for the system's error.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

bool Failed() {
    errno = ErrnoOf(::GetLastError());
    return false;
}

bool Identify(HANDLE handle, uint64_t& volume, uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// What became of the file since it was opened, as its name shows.
LogWrite Whereabouts(const LogFile& file) {
    const HANDLE named =
        ::CreateFileW(FilePath(file.path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file deleted while open is refused until its last handle closes.
    if (named == INVALID_HANDLE_VALUE)
        return LogWrite::Deleted;
    uint64_t volume = 0, index = 0;
    const bool known = Identify(named, volume, index);
    ::CloseHandle(named);
    return known && (volume != file.device || index != file.inode) ? LogWrite::Replaced : LogWrite::Written;
}

bool MoveTo(HANDLE handle, long long offset, DWORD from, long long* at = nullptr) {
    LARGE_INTEGER distance{}, now{};
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(handle, distance, &now, from))
        return Failed();
    if (at)
        *at = now.QuadPart;
    return true;
}

} // namespace

LogOpen OpenLogFile(const std::string& path, LogFile& file) {
    file = LogFile{path};
    if (!FileNameProblem(path).empty())
        return LogOpen::Device;
    // Others may read, write, rename and delete it as on POSIX; the lock keeps a second run out.
    const HANDLE handle =
        ::CreateFileW(FilePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Failed();
        return LogOpen::Failed;
    }
    file.handle = reinterpret_cast<intptr_t>(handle);
    file.regular = ::GetFileType(handle) == FILE_TYPE_DISK;
    if (!file.regular)
        return LogOpen::Opened;
    if (!Identify(handle, file.device, file.inode)) {
        const int cause = ErrnoOf(::GetLastError());
        CloseLogFile(file);
        errno = cause;
        return LogOpen::Failed;
    }
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = ::GetLastError();
        CloseLogFile(file);
        errno = ErrnoOf(error);
        return error == ERROR_LOCK_VIOLATION ? LogOpen::Held : LogOpen::Failed;
    }
    return LogOpen::Opened;
}

long long LogFileSize(const LogFile& file) {
    LARGE_INTEGER size{};
    return file.regular && ::GetFileSizeEx(Handle(file), &size) ? size.QuadPart : 0;
}

bool EmptyLogFile(LogFile& file) {
    return !file.regular || (MoveTo(Handle(file), 0, FILE_BEGIN) && (::SetEndOfFile(Handle(file)) || Failed()));
}

bool SeekLogEnd(LogFile& file) { return !file.regular || MoveTo(Handle(file), 0, FILE_END); }

LogWrite WriteLogText(LogFile& file, std::string_view text) {
    const HANDLE handle = Handle(file);
    DWORD written = 0;
    if (!file.regular) {
        const bool whole = ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                           written == text.size();
        if (!whole)
            Failed();
        return whole ? LogWrite::Written : LogWrite::Failed;
    }
    if (const LogWrite gone = Whereabouts(file); gone != LogWrite::Written)
        return gone;
    long long start = -1;
    MoveTo(handle, 0, FILE_CURRENT, &start);
    const bool done = ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (done && written == text.size())
        return LogWrite::Written;
    // A short write tells no error: what stopped it is a full disk, as the next write would say.
    const int cause = done ? ENOSPC : ErrnoOf(::GetLastError());
    if (start >= 0 && MoveTo(handle, start, FILE_BEGIN))
        ::SetEndOfFile(handle);
    errno = cause;
    return LogWrite::Failed;
}

bool CloseLogFile(LogFile& file) {
    if (file.handle == -1)
        return true;
    const HANDLE handle = Handle(file);
    file.handle = -1;
    // The system lets go of a closed file's locks only in its own time: a second run may come at once.
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    if (file.regular)
        ::UnlockFileEx(handle, 0, 1, 0, &at);
    return ::CloseHandle(handle) || Failed();
}
