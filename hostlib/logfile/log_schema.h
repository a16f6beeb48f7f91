// SPDX-License-Identifier: MIT
// What a log is made of, spelled here only: the keys of its columns, the
// prefix of a meter beside another, the words of a row's note and the keys
// of its metadata. Every writer and reader of a log takes them from here.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class LogFormat { Text, Csv, Json };

// A channel of the meter as logs name it, and the words a user may choose it by.
struct ChannelWords {
    const char* key;        // in files: "ph", "mv", "celsius"
    const char* unit;       // as the driver names it, and as old logs headed it: "pH", "mV", "°C"
    const char* quantity;   // what it measures: "pH", "Potential", "Temperature"
    const char* aliases[2]; // its number ("0", "1", "2"), and "t" for the temperature; null where none
};

// Channels 0, 1 and 2, in that order.
extern const ChannelWords Channels[3];

// The channel that a word names, in any case: its key, its unit or an alias
// ("celsius", "°C", "t" and "2" are all channel 2); -1 for any other word.
int ChannelOfWord(std::string_view word);

constexpr const char* TimeKey = "time";
constexpr const char* NoteKey = "note";

// The words of a note: the first row that a run adds to a log, a value read
// while a late reply may have come, a row without any value.
struct NoteWords {
    const char* restarted;
    const char* late;
    const char* noData;
};
constexpr NoteWords Notes{"restarted", "late", "nodata"};

// The keys of the metadata; beside another meter, a meter's port, device and
// library keys start with its prefix ("com1_device").
struct MetadataKeys {
    const char *title, *description, *port, *device, *library, *started, *interval, *restarted;
};
constexpr MetadataKeys Metadata{"title",   "description", "port",     "device",
                                "library", "started",     "interval", "restarted"};

// A row as a writer takes it and a reader gives it back.
struct LogRow {
    std::chrono::system_clock::time_point time; // when the row's first reading began
    std::vector<double> values;                 // one per column; NaN for no value
    std::string note;
    std::vector<int> decimals{}; // per value, as the meter sent it; -1 where not known (or none at all): the shortest
};

// The decimals of the row's value in that column, -1 when not known.
int DecimalsOf(const LogRow& row, size_t column);

// The key of a channel: "ph", or "channel5" for one the meter does not have.
std::string ChannelKey(int channel);

// "Potential" for "mV", "Temperature" for "°C"; the unit itself when it is
// not one of the meter's.
std::string QuantityOfUnit(std::string_view unit);

// "com1_": what goes before the keys of the meter of a port beside another.
std::string MeterPrefix(int port);

// The port of a key with a meter's prefix ("com2_ph" gives 2, and rest
// "ph"); nothing for a key without one.
std::optional<int> ReadMeterPrefix(const std::string& key, std::string& rest);

// The note of a row: empty for a good one, else its words separated by
// blanks, in the order restarted, nodata. (Logs of earlier versions may say
// late too: a value read while a late reply might have come.)
std::string WriteNote(bool restarted, bool noData);

// True when the note holds the word.
bool NoteHas(const std::string& note, std::string_view word);

// The format that a file name asks for: CSV for .csv, JSON lines for .jsonl
// and .json; nothing for any other name.
std::optional<LogFormat> FormatOfFileName(const std::string& path);

// True when a log may have the name: no extension, or one of a format that
// logs are written in (.csv, .jsonl, .json, .txt, .log), in any case.
bool IsLogFileName(const std::string& path);

// Those extensions, as a user reads them: ".csv, .jsonl, .json, .txt or .log".
std::string LogExtensions();

// The format of a log from its first line that is no comment: JSON lines
// when it is an object, CSV when it is a header row ("time" first), else
// text.
LogFormat FormatOfFirstLine(const std::string& line);
