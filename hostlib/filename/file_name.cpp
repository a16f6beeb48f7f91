// SPDX-License-Identifier: MIT
#include "file_name.h"

#include "system_text.h"

#include <algorithm>
#include <array>
#include <cctype>

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(FilePath(utf8).c_str(), wideMode.c_str());
#else
    // The added "e" opens the file with close-on-exec, which keeps it from programs started later.
    return std::fopen(utf8.c_str(), (std::string(mode) + "e").c_str());
#endif
}

std::string WindowsDeviceOfFileName(std::string_view utf8) {
    const size_t slash = utf8.find_last_of("/\\:");
    const std::string_view name = slash == std::string_view::npos ? utf8 : utf8.substr(slash + 1);
    // Windows drops the spaces before the extension, and those at the end: "com2 .csv" and "com2 " are COM2 too.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    constexpr std::array<std::string_view, 4> Plain = {"CON", "PRN", "AUX", "NUL"};
    for (const std::string_view device : Plain)
        if (stem == device)
            return stem;
    if (!stem.starts_with("COM") && !stem.starts_with("LPT"))
        return {};
    const std::string_view number = std::string_view(stem).substr(3);
    // A digit, or the superscripts one, two and three that Windows reads as digits there.
    constexpr std::array<std::string_view, 3> Superscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    const bool digit = number.size() == 1 && number[0] >= '0' && number[0] <= '9';
    const bool superscript = std::find(Superscripts.begin(), Superscripts.end(), number) != Superscripts.end();
    return digit || superscript ? stem : std::string();
}

std::string FileNameProblem(const std::string& utf8) {
#ifdef _WIN32
    const std::string device = WindowsDeviceOfFileName(utf8);
    if (!device.empty())
        return utf8 + " is no file's name on Windows: Windows takes it for the device " + device +
               " and would write to that; choose another name";
#else
    (void)utf8;
#endif
    return {};
}

std::FILE* CreateOutputFile(const std::string& utf8, const char* mode, std::string& error) {
    error = FileNameProblem(utf8);
    if (!error.empty())
        return nullptr;
    std::FILE* file = OpenFile(utf8, mode);
    if (file == nullptr)
        error = "cannot create " + utf8 + ": " + SystemErrorText(LastSystemError());
    return file;
}
