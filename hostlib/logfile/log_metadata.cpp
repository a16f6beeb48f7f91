// SPDX-License-Identifier: MIT
#include "log_metadata.h"

#include "file_name.h"
#include "log_schema.h"
#include "log_time.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/core.h>

namespace {

// Gathers the facts of a run as ordered key and value pairs, turns them into lines of text and
// stores these in a sidecar, or reads such lines back into a map. StartEntries and RestartEntry
// only build pairs; WriteMetadataLines gives them their text, and WriteSidecar decides which of
// them the file gets. The reader splits a line at its first colon, so a value may hold colons but
// a key must not.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    // With an error code this call reports a failed lookup of the current directory through it,
    // and the path is then kept as given.
    const std::filesystem::path absolute = std::filesystem::absolute(FilePath(path), error);
    return error ? path : Utf8Name(absolute.lexically_normal());
}

// A text of each meter, one after the other.
std::string Joined(const std::vector<MeterEntry>& meters, std::string MeterEntry::*text) {
    std::string joined;
    for (const MeterEntry& meter : meters)
        joined += (joined.empty() ? "" : "; ") + meter.*text;
    return joined;
}

} // namespace

MetadataEntries StartEntries(const std::vector<MeterEntry>& meters, const std::string& title,
                             const std::string& description, long long intervalMs,
                             std::chrono::system_clock::time_point now) {
    MetadataEntries entries{
        {Metadata.title, title.empty() ? Joined(meters, &MeterEntry::title) : title},
        {Metadata.description, description.empty() ? Joined(meters, &MeterEntry::description) : description}};
    for (const MeterEntry& meter : meters) {
        // One meter alone gets bare keys; with two, port 2 gives "com2_port", so that their
        // entries stay apart.
        const std::string prefix = meters.size() > 1 ? MeterPrefix(meter.port) : "";
        entries.emplace_back(prefix + Metadata.port, meter.port != 0 ? fmt::format("COM{}", meter.port) : "unknown");
        // Named so that the log names it later from anywhere.
        if (meter.port != 0)
            entries.emplace_back(prefix + Metadata.device,
                                 meter.deviceIsPath ? AbsolutePath(meter.device) : meter.device);
        entries.emplace_back(prefix + Metadata.library, AbsolutePath(meter.library));
    }
    entries.emplace_back(Metadata.started, WriteLogTime(now));
    entries.emplace_back(Metadata.interval, IntervalText(intervalMs));
    return entries;
}

MetadataEntries RestartEntry(long long intervalMs, std::chrono::system_clock::time_point now) {
    return {{Metadata.restarted,
             fmt::format("{}, {}: {}", WriteLogTime(now), Metadata.interval, IntervalText(intervalMs))}};
}

std::string WriteMetadataLines(const MetadataEntries& entries, bool asComments) {
    std::string lines;
    // Each pair is copied, so blanking the line ends leaves the caller's entries as they were.
    for (auto [key, value] : entries) {
        std::replace_if(
            value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        lines += fmt::format("{}{}: {}\n", asComments ? "# " : "", key, value);
    }
    return lines;
}

void ReadMetadataLines(std::istream& in, std::map<std::string, std::string>& metadata) {
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        const size_t value = line.find_first_not_of(' ', colon + 1);
        // emplace keeps the first value of a key, so of several restarted lines only the earliest
        // is held.
        metadata.emplace(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
    }
}

bool WriteSidecar(const std::string& path, const MetadataEntries& start, const MetadataEntries& restart, bool appending,
                  std::string& error) {
    std::error_code ignored;
    // A failed check counts as no sidecar, and the file is then written anew with the start
    // entries.
    const bool goesOn = appending && std::filesystem::exists(FilePath(path), ignored);
    // The restart entries are written in either case, so a caller with a new log passes them
    // empty.
    const std::string text = (goesOn ? "" : WriteMetadataLines(start, false)) + WriteMetadataLines(restart, false);
    std::FILE* file = CreateOutputFile(path, goesOn ? "ab" : "wb", error);
    if (file == nullptr)
        return false;
    bool written = std::fputs(text.c_str(), file) != EOF;
    // The close comes first in the condition so that it runs even after a failed write; buffered
    // text may fail only here.
    written = std::fclose(file) == 0 && written;
    if (!written)
        error = fmt::format("cannot write {}: {}", path, std::strerror(errno));
    return written;
}

std::string IntervalText(long long ms) {
    // 10000 gives "10 s", 1500 stays "1500 ms".
    return ms % 1000 == 0 ? fmt::format("{} s", ms / 1000) : fmt::format("{} ms", ms);
}

std::string SidecarPath(const std::string& logPath) { return logPath + ".meta"; }
