// SPDX-License-Identifier: MIT
// Reads one flat JSON object, as a line of a JSON-lines log holds: keys with
// strings, numbers, true, false or null; no nested objects or arrays.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonField {
    enum Kind { Null, Number, String, Boolean } kind = Null;
    double number = 0;
    std::string text; // the string, unescaped (UTF-8); a number as written
};

// The fields of the object in the order written; false when the text is no
// such object (or holds something else after it).
bool ReadFlatJsonObject(std::string_view text, std::vector<std::pair<std::string, JsonField>>& fields);
