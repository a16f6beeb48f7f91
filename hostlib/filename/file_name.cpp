#include "file_name.h"

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(FilePath(utf8).c_str(), wideMode.c_str());
#else
    return std::fopen(utf8.c_str(), (std::string(mode) + "e").c_str());
#endif
}
