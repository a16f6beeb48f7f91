// SPDX-License-Identifier: MIT
#include "json_object.h"

#include <charconv>
#include <cstdint>

namespace {

struct Reader {
    std::string_view text;
    size_t at = 0;

    void SkipSpace() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            ++at;
    }
    // Skips white space even when the character then does not match, which is why TakeWord can
    // test at the position directly after a failed Take.
    bool Take(char c) {
        SkipSpace();
        if (at >= text.size() || text[at] != c)
            return false;
        ++at;
        return true;
    }
    bool TakeWord(std::string_view word) {
        if (text.substr(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }
};

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A string after its opening quote; \u escapes of the Basic Multilingual Plane only.
bool ReadString(Reader& in, std::string& out) {
    // The two strings run in parallel: n is at index 5 of the first, and the newline at index 5 of
    // the second.
    const std::string_view escapes = "\"\\/bfnrt", meanings = "\"\\/\b\f\n\r\t";
    while (in.at < in.text.size()) {
        const char c = in.text[in.at++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (in.at >= in.text.size())
            return false;
        const char escape = in.text[in.at++];
        if (escape == 'u') {
            uint32_t code = 0;
            const auto [end, status] =
                std::from_chars(in.text.data() + in.at, in.text.data() + std::min(in.at + 4, in.text.size()), code, 16);
            if (status != std::errc() || end != in.text.data() + in.at + 4)
                return false;
            in.at += 4;
            AppendUtf8(out, code);
        } else if (const size_t known = escapes.find(escape); known != std::string_view::npos) {
            out += meanings[known];
        } else {
            return false;
        }
    }
    return false;
}

bool ReadValue(Reader& in, JsonField& field) {
    in.SkipSpace();
    if (in.Take('"')) {
        field.kind = JsonField::String;
        return ReadString(in, field.text);
    }
    if (in.TakeWord("null"))
        return true;
    for (const bool truth : {true, false}) {
        if (in.TakeWord(truth ? "true" : "false")) {
            field.kind = JsonField::Boolean;
            field.number = truth;
            return true;
        }
    }
    field.kind = JsonField::Number;
    const auto [end, status] = std::from_chars(in.text.data() + in.at, in.text.data() + in.text.size(), field.number);
    field.text = std::string(in.text.substr(in.at, static_cast<size_t>(end - (in.text.data() + in.at))));
    in.at = end - in.text.data();
    return status == std::errc();
}

} // namespace

bool ReadFlatJsonObject(std::string_view text, std::vector<std::pair<std::string, JsonField>>& fields) {
    fields.clear();
    Reader in{text};
    if (!in.Take('{'))
        return false;
    bool first = true;
    while (!in.Take('}')) {
        // A comma is required before each field but the first. After it a key must follow, so a
        // trailing comma before the closing brace is refused.
        if (!first && !in.Take(','))
            return false;
        first = false;
        std::pair<std::string, JsonField> field;
        if (!in.Take('"') || !ReadString(in, field.first) || !in.Take(':') || !ReadValue(in, field.second))
            return false;
        // Repeated keys are kept as separate fields. After a failure, fields holds those read
        // before it.
        fields.push_back(std::move(field));
    }
    in.SkipSpace();
    // Only white space may follow the closing brace.
    return in.at == text.size();
}
