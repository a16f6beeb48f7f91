// SPDX-License-Identifier: MIT
#include "system_text.h"

#include <windows.h>

#include <string>

// Fetches the calling thread's last error code and turns such a code into UTF-8 text, by way of
// the wide message that Windows allocates.
int LastSystemError() { return static_cast<int>(::GetLastError()); }

std::string SystemErrorText(int code) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 && text ? std::wstring(text, length) : std::wstring();
    ::LocalFree(text);
    // Windows ends its messages with a period and a line end: "specified.\r\n" loses three
    // characters here, so that the code can follow on the same line.
    while (!wide.empty() &&
           (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.'))
        wide.pop_back();
    if (wide.empty())
        return "error " + std::to_string(code);
    // Given an explicit length, the call counts no terminating null.
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), bytes, nullptr, nullptr);
    return utf8 + " (error " + std::to_string(code) + ")";
}
