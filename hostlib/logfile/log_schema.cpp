#include "log_schema.h"

#include <cctype>
#include <filesystem>
#include <sstream>

const ChannelWords Channels[3] = {{"ph", "pH", "pH"},
                                  {"mv", "mV", "Potential"},
                                  {"celsius",
                                   "\xC2\xB0"
                                   "C",
                                   "Temperature"}};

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
    rest = key;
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
    while (words >> each) {
        if (each == word)
            return true;
    }
    return false;
}

std::optional<LogFormat> FormatOfFileName(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".csv")
        return LogFormat::Csv;
    if (extension == ".jsonl" || extension == ".json")
        return LogFormat::Json;
    return std::nullopt;
}

LogFormat FormatOfFirstLine(const std::string& line) {
    if (line.rfind('{', 0) == 0)
        return LogFormat::Json;
    if (line == TimeKey || line.rfind(std::string(TimeKey) + ",", 0) == 0)
        return LogFormat::Csv;
    return LogFormat::Text;
}
