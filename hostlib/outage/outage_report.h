// SPDX-License-Identifier: MIT
// What a log says of its outages, meter by meter: why a meter's rows lack
// values when they start to, again whenever that cause changes, and how long
// they did when every value of the meter is back. A meter that gave values
// and then lost its device was unplugged: that is said once, with the time,
// until it is back.
#pragma once

#include "no_value.h"
#include "no_value_lines.h"
#include "sample.h"

#include <chrono>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

// The hints already taken in the watched pause of a sample, by column.
using Looks = std::map<const Column*, NoValueHint>;

class OutageReport {
  public:
    // remedies: as for NoValueLines.
    OutageReport(const std::vector<Column>& columns, const std::string& command, std::span<const Remedy> remedies);

    // The lines to tell on stderr for the sample, begun at began: empty when
    // nothing changed. askMeter false: no second look at a meter (after
    // Ctrl-C). A meter that turns out to answer late is added to late.
    std::string Tell(const Sample& sample, std::chrono::steady_clock::time_point began, const Looks& looks,
                     bool askMeter, std::vector<const Driver*>& late);

  private:
    struct Outage {
        std::chrono::steady_clock::time_point since;
        acidcom_status status; // of the reading that gave the cause: another one asks for a new look
        NoValueCause cause;
        std::string unplugged; // the meter told as unplugged, "COM2 (/dev/ttyUSB0)"; else empty
    };
    std::string TellLacking(const Driver& meter, size_t first, const Sample& sample,
                            std::chrono::steady_clock::time_point began, const Looks& looks, bool askMeter,
                            std::vector<const Driver*>& late);
    std::string TellBack(const Driver& meter, const Sample& sample, std::chrono::steady_clock::time_point began);

    const std::vector<Column>& columns_;
    const std::string& command_;
    const std::span<const Remedy> remedies_;
    std::vector<const Driver*> meters_; // in the order of the columns
    std::map<const Driver*, Outage> outages_;
    std::set<const Driver*> answered_; // the meters that gave a value in this run
};
