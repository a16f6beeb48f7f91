// SPDX-License-Identifier: MIT
#include "jsonl_format.h"

#include "json_object.h"
#include "log_number.h"
#include "log_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

std::string WriteJsonRow(const std::vector<std::string>& keys, const LogRow& row) {
    std::string out = "{" + JsonString(TimeKey) + ": " + JsonString(WriteLogTime(row.time));
    for (size_t i = 0; i < keys.size(); ++i) {
        const double value = row.values[i];
        out += ", " + JsonString(keys[i]) + ": " +
               (std::isfinite(value) ? FormatNumber(value, DecimalsOf(row, i)) : "null");
    }
    return out + ", " + JsonString(NoteKey) + ": " + JsonString(row.note) + "}";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += fmt::format("\\u{:04x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool ReadJsonKeys(const std::string& line, std::vector<std::string>& keys) {
    std::vector<std::pair<std::string, JsonField>> fields;
    keys.clear();
    if (!ReadFlatJsonObject(line, fields))
        return false;
    for (const auto& field : fields)
        keys.push_back(field.first);
    return true;
}

std::string ReadJsonRow(const std::string& line, const std::vector<std::string>& keys, std::string& timeText,
                        std::vector<double>& values, std::vector<int>& decimals, std::string& note) {
    std::vector<std::pair<std::string, JsonField>> fields;
    if (!ReadFlatJsonObject(line, fields))
        return "not a JSON object";
    values.assign(keys.size(), std::numeric_limits<double>::quiet_NaN());
    decimals.assign(keys.size(), -1);
    bool timed = false;
    for (const auto& [key, field] : fields) {
        const auto column = std::find(keys.begin(), keys.end(), key);
        if ((key == TimeKey || key == NoteKey) && field.kind == JsonField::String) {
            (key == TimeKey ? timeText : note) = field.text;
            timed = timed || key == TimeKey;
        } else if (column != keys.end() && field.kind == JsonField::Number) {
            values[static_cast<size_t>(column - keys.begin())] = field.number;
            decimals[static_cast<size_t>(column - keys.begin())] = WrittenDecimals(field.text);
        } else if (column == keys.end() || field.kind != JsonField::Null) {
            return fmt::format("unexpected \"{}\" in {}", key, line);
        }
    }
    return timed ? "" : "no \"time\" in " + line;
}
