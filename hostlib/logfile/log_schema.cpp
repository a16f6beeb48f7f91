// SPDX-License-Identifier: MIT
#include "log_schema.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <sstream>

// Holds the fixed words of a log and looks them up in both directions: channels and their keys,
// ports and key prefixes, flags and notes, file names or first lines and formats. A channel's
// number is its index in this table, so the order of the rows must stay, and what ChannelOfWord
// finds can go straight to ChannelKey. No function stores anything, so calls need no order. What
// matches nothing gets a plain fallback, such as -1, nullopt or the text itself, instead of an
// error.
const ChannelWords Channels[3] = {{"ph", "pH", "pH", {"0", nullptr}},
                                  {"mv", "mV", "Potential", {"1", nullptr}},
                                  {"celsius",
                                   "\xC2\xB0"
                                   "C",
                                   "Temperature",
                                   {"2", "t"}}};

namespace {

bool SameWord(std::string_view a, const char* b) {
    // The null test covers a channel without a second alias, and equal lengths keep the comparison
    // from running past the end of b.
    if (b == nullptr || a.size() != std::char_traits<char>::length(b))
        return false;
    return std::equal(a.begin(), a.end(), b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

int ChannelOfWord(std::string_view word) {
    for (int channel = 0; channel < 3; ++channel) {
        const ChannelWords& words = Channels[channel];
        if (SameWord(word, words.key) || SameWord(word, words.unit) || SameWord(word, words.aliases[0]) ||
            SameWord(word, words.aliases[1]))
            return channel;
    }
    return -1;
}

std::string ChannelKey(int channel) {
    return channel >= 0 && channel <= 2 ? Channels[channel].key : "channel" + std::to_string(channel);
}

std::string QuantityOfUnit(std::string_view unit) {
    for (const ChannelWords& words : Channels) {
        if (unit == words.unit)
            return words.quantity;
    }
    return std::string(unit);
}

std::string MeterPrefix(int port) { return "com" + std::to_string(port) + "_"; }

std::optional<int> ReadMeterPrefix(const std::string& key, std::string& rest) {
    // Set before the test, so that a key without a prefix comes back whole in rest.
    rest = key;
    // At least one character must follow the prefix, and the port is a single digit from 1 to 4:
    // "com1_" and "com12_ph" are both taken as keys without one.
    if (key.size() <= 5 || key.compare(0, 3, "com") != 0 || key[3] < '1' || key[3] > '4' || key[4] != '_')
        return std::nullopt;
    rest = key.substr(5);
    return key[3] - '0';
}

std::string WriteNote(bool restarted, bool noData) {
    std::string note;
    for (const auto& [word, said] : {std::pair{Notes.restarted, restarted}, {Notes.noData, noData}}) {
        if (said)
            note += (note.empty() ? "" : " ") + std::string(word);
    }
    return note;
}

bool NoteHas(const std::string& note, std::string_view word) {
    std::istringstream words(note);
    std::string each;
    // Compares whole words split at white space, so "latest" does not count as "late".
    while (words >> each) {
        if (each == word)
            return true;
    }
    return false;
}

namespace {

// The extensions of a log, each with the format it asks for; the text ones ask for none.
struct LogExtension {
    const char* extension;
    std::optional<LogFormat> format;
};
// The order here is the order in which LogExtensions lists them to the user.
const LogExtension Extensions[] = {
    {".csv", LogFormat::Csv}, {".jsonl", LogFormat::Json}, {".json", LogFormat::Json}, {".txt", {}}, {".log", {}}};

std::string LowerExtension(const std::string& path) {
    // Only the last extension counts: "run.csv.meta" gives ".meta", and a bare ".csv" has none,
    // since a leading dot starts a hidden name.
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

std::optional<LogFormat> FormatOfFileName(const std::string& path) {
    const std::string extension = LowerExtension(path);
    // A text extension returns an empty format, the same answer as an unknown one; IsLogFileName
    // tells the two apart.
    for (const LogExtension& each : Extensions) {
        if (extension == each.extension)
            return each.format;
    }
    return std::nullopt;
}

bool IsLogFileName(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension.empty() || std::any_of(std::begin(Extensions), std::end(Extensions),
                                            [&](const LogExtension& each) { return extension == each.extension; });
}

std::string LogExtensions() {
    std::string list;
    const size_t count = std::size(Extensions);
    for (size_t i = 0; i < count; ++i)
        list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(Extensions[i].extension);
    return list;
}

LogFormat FormatOfFirstLine(const std::string& line) {
    // rfind from position 0 tests only the start of the line, so a blank before the brace makes it
    // text.
    if (line.rfind('{', 0) == 0)
        return LogFormat::Json;
    // A CSV log for a comma-decimal locale separates its fields by ';'.
    if (line == TimeKey || line.rfind(std::string(TimeKey) + ",", 0) == 0 ||
        line.rfind(std::string(TimeKey) + ";", 0) == 0)
        return LogFormat::Csv;
    return LogFormat::Text;
}

// The list of decimals may be shorter than the values, or empty.
int DecimalsOf(const LogRow& row, size_t column) { return column < row.decimals.size() ? row.decimals[column] : -1; }
