// SPDX-License-Identifier: MIT
#include "program_arguments.h"

#include <windows.h>

#include <shellapi.h>

namespace {

// Reads the wide command line, splits it into words and converts each to UTF-8; argv serves only
// when the split fails.
std::string Utf8Of(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The size includes the closing zero, which the string leaves out: "pH" gives 3, so 2
    // characters; a failed conversion gives an empty string.
    std::string utf8(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        // "/?" is how Windows asks a program for its help.
        const std::string word = Utf8Of(words[i]);
        arguments.push_back(i > 0 && word == "/?" ? "--help" : word);
    }
    // The words are one block, freed once all are copied.
    LocalFree(words);
    return arguments;
}
