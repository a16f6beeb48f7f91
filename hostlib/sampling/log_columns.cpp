#include "log_columns.h"
#include "text_encoding.h"

#include "device_map.h"
#include "device_url.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// A device as the log can name it later, from anywhere: a device server's
// URL as given, a path made absolute.
std::string DeviceName(int port) {
    const std::string device = DeviceOfPort(port);
    // Never a newline of the environment's into a line of the sidecar.
    return Printable(comm::LooksLikeDeviceUrl(device.c_str()) ? device : AbsolutePath(device));
}

// The texts of the drivers, one after the other.
std::string Joined(const std::vector<const Driver*>& meters, std::string (*text)(const Driver&)) {
    std::string joined;
    for (const Driver* meter : meters)
        joined += (joined.empty() ? "" : "; ") + text(*meter);
    return joined;
}

} // namespace

std::vector<Column> LogColumns(const std::vector<const Driver*>& meters, const std::vector<int>& channels) {
    std::vector<Column> columns;
    for (const Driver* meter : meters) {
        const std::vector<Column> own = DescribeChannels(*meter, channels, meters.size() > 1);
        columns.insert(columns.end(), own.begin(), own.end());
    }
    return columns;
}

std::vector<std::string> ColumnKeys(const std::vector<Column>& columns) {
    std::vector<std::string> keys;
    for (const Column& column : columns)
        keys.push_back(column.key);
    return keys;
}

LogRow LogRowOf(const Sample& sample, bool restarted) {
    LogRow row{sample.time, {}, "", sample.decimals};
    for (double value : sample.values)
        row.values.push_back(HasValue(value) ? value : NAN);
    const bool noData = std::none_of(sample.values.begin(), sample.values.end(), HasValue);
    row.note = WriteNote(restarted, noData);
    return row;
}

MetadataEntries LogMetadata(const std::vector<const Driver*>& meters, const std::string& title,
                            const std::string& description, long long intervalMs,
                            std::chrono::system_clock::time_point now) {
    std::vector<MeterEntry> entries;
    for (const Driver* meter : meters)
        entries.push_back({meter->port, meter->port != 0 ? DeviceName(meter->port) : "", AbsolutePath(meter->path)});
    return StartEntries(entries, title.empty() ? Joined(meters, TitleOf) : title,
                        description.empty() ? Joined(meters, DescriptionOf) : description, intervalMs, now);
}
