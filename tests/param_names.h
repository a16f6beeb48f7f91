// SPDX-License-Identifier: MIT
// The names of parameterised test cases, as ctest lists them: short, and
// readable where the parameter is a value rather than a named case.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

// Letters and digits of a printed parameter, each run of anything else one
// underscore, at most this many characters.
constexpr size_t PrintedNameLength = 24;

inline std::string NameOfPrinted(size_t index, const std::string& printed) {
    std::string words;
    for (const char c : printed) {
        if (words.size() == PrintedNameLength)
            break;
        if (std::isalnum(static_cast<unsigned char>(c)))
            words += c;
        else if (!words.empty() && words.back() != '_')
            words += '_';
    }
    while (!words.empty() && words.back() == '_')
        words.pop_back();
    // The number keeps cases apart whose parameters differ only in punctuation.
    return std::to_string(index) + (words.empty() ? "" : "_" + words);
}

// A case named by its number and its parameter as its PrintTo writes it.
struct PrintedName {
    template <class Param> std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return NameOfPrinted(info.index, testing::PrintToString(info.param));
    }
};
