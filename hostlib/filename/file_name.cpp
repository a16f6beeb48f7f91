/*
 * Opens files by UTF-8 name and spots names that Windows would send to a device.
 * WindowsDeviceOfFileName works on the text alone and gives the same answer on every system;
 * FileNameProblem asks it on Windows only and turns a hit into a message.
 */
#include "file_name.h"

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
    // The colon counts as a separator too, so "C:nul.txt" is judged by "nul.txt".
    const size_t slash = utf8.find_last_of("/\\:");
    const std::string_view name = slash == std::string_view::npos ? utf8 : utf8.substr(slash + 1);
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return {};
    // Windows drops the spaces before the extension: "com2 .csv" is COM2 too.
    std::string stem(name.substr(0, dot));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    constexpr std::array<std::string_view, 4> Plain = {"CON", "PRN", "AUX", "NUL"};
    for (const std::string_view device : Plain)
        if (stem == device)
            return stem;
    // "COM2" has exactly four characters; "COM10" has five and stays an ordinary name.
    const bool numbered = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
                          stem[3] >= '0' && stem[3] <= '9';
    return numbered ? stem : std::string();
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
