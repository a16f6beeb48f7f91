/*
 * Builds the description of a log as an ordered list of keys and values, and turns such a list
 * into text. LogMetadata makes the list for a new log and RestartEntry the single entry for a
 * continued one; both write the interval through IntervalText. MetadataLines then renders either
 * list, for the sidecar or as comment lines.
 */
#include "log_metadata.h"

#include "device_map.h"
#include "device_url.h"
#include "sample.h"

#include <algorithm>
#include <filesystem>

#include <fmt/core.h>

namespace {

// A device as the log can name it later, from anywhere: a device server's
// URL as given, a path made absolute.
std::string DeviceName(int port) {
    const std::string device = DeviceOfPort(port);
    if (comm::LooksLikeDeviceUrl(device.c_str()))
        return device;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(device, error);
    return error ? device : absolute.lexically_normal().string();
}

// Works on the text of the path and the current directory: "./a/../b" loses its dots, but links
// are not resolved. On an error the path stays as given, without an exception.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The texts of the drivers, one after the other.
std::string Joined(const std::vector<const Driver*>& meters, std::string (*text)(const Driver&)) {
    std::string joined;
    for (const Driver* meter : meters)
        joined += (joined.empty() ? "" : "; ") + text(*meter);
    return joined;
}

} // namespace

MetadataEntries LogMetadata(const std::vector<const Driver*>& meters, const std::string& title,
                            const std::string& description, long long intervalMs,
                            std::chrono::system_clock::time_point now) {
    MetadataEntries entries{{"title", title.empty() ? Joined(meters, TitleOf) : title},
                            {"description", description.empty() ? Joined(meters, DescriptionOf) : description}};
    for (const Driver* meter : meters) {
        // With one meter the keys have no prefix. A port of 0 means that the port is not known:
        // "port" then says "unknown" and there is no "device" entry.
        const std::string prefix = meters.size() > 1 ? fmt::format("com{}_", meter->port) : "";
        entries.emplace_back(prefix + "port", meter->port != 0 ? fmt::format("COM{}", meter->port) : "unknown");
        if (meter->port != 0)
            entries.emplace_back(prefix + "device", DeviceName(meter->port));
        entries.emplace_back(prefix + "library", AbsolutePath(meter->path));
    }
    entries.emplace_back("started", IsoTimestamp(now));
    entries.emplace_back("interval", IntervalText(intervalMs));
    return entries;
}

MetadataEntries RestartEntry(long long intervalMs, std::chrono::system_clock::time_point now) {
    return {{"restarted", fmt::format("{}, interval: {}", IsoTimestamp(now), IntervalText(intervalMs))}};
}

std::string MetadataLines(const MetadataEntries& entries, bool asComments) {
    std::string lines;
    for (auto [key, value] : entries) {
        // The loop holds a copy of each entry, so the caller's values keep their line ends. A
        // "\r\n" becomes two blanks.
        std::replace_if(
            value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        lines += fmt::format("{}{}: {}\n", asComments ? "# " : "", key, value);
    }
    return lines;
}

std::string IntervalText(long long ms) {
    // Whole seconds are written as seconds: 10000 gives "10 s", while 1500 stays "1500 ms".
    return ms % 1000 == 0 ? fmt::format("{} s", ms / 1000) : fmt::format("{} ms", ms);
}

std::string SidecarPath(const std::string& logPath) { return logPath + ".meta"; }
