// What a log says about itself: title, description, the device and driver of
// each meter, when it started, its interval and each restart. It goes to a
// sidecar file beside the log ("run.csv.meta", "key: value" lines), so that
// the log itself is one header row and data, or to "# key: value" lines at
// the top of a CSV log when asked.
#pragma once

#include "driver_loader.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

using MetadataEntries = std::vector<std::pair<std::string, std::string>>;

// The entries of a log that starts now. Without a title or a description,
// the drivers' own; beside another meter, the keys of a meter's device and
// library start with its port ("com1_device").
MetadataEntries LogMetadata(const std::vector<const Driver*>& meters, const std::string& title,
                            const std::string& description, long long intervalMs,
                            std::chrono::system_clock::time_point now);

// The entry of a run that adds to a log: "restarted: TIME, interval: 10 s".
MetadataEntries RestartEntry(long long intervalMs, std::chrono::system_clock::time_point now);

// "key: value" lines, or "# key: value" lines; a line end in a value becomes
// a blank, so that each entry stays one line.
std::string MetadataLines(const MetadataEntries& entries, bool asComments);

// "500 ms", "10 s".
std::string IntervalText(long long ms);

// The sidecar of a log: "run.csv" -> "run.csv.meta".
std::string SidecarPath(const std::string& logPath);
