// SPDX-License-Identifier: MIT
// What a log says about itself: title, description, the port, device and
// library of each meter, when it started, its interval and each restart. It
// goes to a sidecar file beside the log ("run.csv.meta", "key: value"
// lines), so that the log itself is one header row and data, or to
// "# key: value" lines at the top of a CSV log.
#pragma once

#include <chrono>
#include <istream>
#include <map>
#include <string>
#include <utility>
#include <vector>

using MetadataEntries = std::vector<std::pair<std::string, std::string>>;

// A meter as its driver and its port tell it.
struct MeterEntry {
    int port = 0;             // 0 when the driver does not say
    std::string device;       // what the port is pointed at
    bool deviceIsPath = true; // a path of this machine; else a name to keep as it is (a URL, COM5)
    std::string library;      // the driver's file
    std::string title;        // the driver's
    std::string description;  // the driver's
};

// The entries of a log of the meters that starts now: a path (of a device,
// of a library) made one from anywhere; without a title or a description,
// the drivers' own, one after the other. Beside another meter, the keys of
// a meter start with its prefix ("com1_device").
MetadataEntries StartEntries(const std::vector<MeterEntry>& meters, const std::string& title,
                             const std::string& description, long long intervalMs,
                             std::chrono::system_clock::time_point now);

// The entry of a run that adds to a log: "restarted: TIME, interval: 10 s".
MetadataEntries RestartEntry(long long intervalMs, std::chrono::system_clock::time_point now);

// "key: value" lines, or "# key: value" lines; a line end in a value becomes
// a blank, so that each entry stays one line.
std::string WriteMetadataLines(const MetadataEntries& entries, bool asComments);

// Adds the "key: value" lines of a sidecar to metadata; the keys already
// there (from "#" lines) are kept.
void ReadMetadataLines(std::istream& in, std::map<std::string, std::string>& metadata);

// Writes the sidecar: all the start for a new log, the restart for a log
// that goes on (after all the start, when its sidecar is gone). False, with
// error naming the file and the cause, when it could not.
bool WriteSidecar(const std::string& path, const MetadataEntries& start, const MetadataEntries& restart, bool appending,
                  std::string& error);

// "500 ms", "10 s".
std::string IntervalText(long long ms);

// The sidecar of a log: "run.csv" -> "run.csv.meta".
std::string SidecarPath(const std::string& logPath);
