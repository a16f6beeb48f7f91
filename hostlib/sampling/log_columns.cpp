// SPDX-License-Identifier: MIT
#include "log_columns.h"
#include "text_encoding.h"

#include "device_map.h"
#include "device_url.h"
#include "file_name.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the system's own ports are paths (/dev/ttyS0), a device given as one
// is made absolute; a device server's URL, and on Windows a name (COM5,
// \\.\COM12), stay as given.
MeterEntry EntryOf(const Driver& meter) {
    MeterEntry entry{meter.port, "", false, meter.path, TitleOf(meter), DescriptionOf(meter)};
    if (meter.port == 0)
        return entry;
    const std::string device = DeviceOfPort(meter.port);
    entry.deviceIsPath =
        !comm::LooksLikeDeviceUrl(device.c_str()) && FilePath(comm::SystemDevice(meter.port)).is_absolute();
    // Never a newline of the environment's into a line of the sidecar.
    entry.device = Printable(device);
    return entry;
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
        entries.push_back(EntryOf(*meter));
    return StartEntries(entries, title, description, intervalMs, now);
}
