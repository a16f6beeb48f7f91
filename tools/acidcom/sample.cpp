#include "sample.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fmt/chrono.h>

std::string QuantityOfUnit(std::string_view unit) {
    if (unit == "mV")
        return "Potential";
    if (unit == "\xC2\xB0"
                "C")
        return "Temperature";
    return std::string(unit);
}

std::vector<Column> DescribeChannels(const Driver& driver, const std::vector<int>& channels) {
    std::vector<Column> columns;
    for (int channel : channels) {
        std::string name = ChannelName(driver, channel);
        columns.push_back({channel, name, QuantityOfUnit(name)});
    }
    return columns;
}

Sample TakeSample(const Driver& driver, const std::vector<Column>& columns) {
    Sample sample{std::chrono::system_clock::now(), {}, {}};
    for (const Column& column : columns) {
        const auto start = std::chrono::steady_clock::now();
        sample.values.push_back(driver.ead(static_cast<int16_t>(column.channel)));
        sample.ms.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    return sample;
}

bool HasValue(double value) { return value != NoValue; }

int FirstMissing(const Sample& sample) {
    for (size_t i = 0; i < sample.values.size(); ++i) {
        if (!HasValue(sample.values[i]))
            return static_cast<int>(i);
    }
    return -1;
}

std::string IsoTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const time_t seconds = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    tm local{};
    localtime_r(&seconds, &local);
    const long offset = local.tm_gmtoff / 60;
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}{}{:02}:{:02}", local, ms - static_cast<long long>(seconds) * 1000,
                       offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
}

bool ParseIsoTimestamp(std::string_view text, double& seconds) {
    const std::string copy(text);
    tm fields{};
    int consumed = 0;
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &consumed) != 6 ||
        consumed != 19)
        return false;
    std::string_view rest = text.substr(19);
    double fraction = 0;
    if (!rest.empty() && rest[0] == '.') {
        double scale = 0.1;
        rest.remove_prefix(1);
        if (rest.empty() || rest[0] < '0' || rest[0] > '9')
            return false;
        while (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
            fraction += (rest[0] - '0') * scale;
            scale /= 10;
            rest.remove_prefix(1);
        }
    }
    long offset = 0;
    if (rest == "Z") {
        offset = 0;
    } else {
        int hours = 0, minutes = 0;
        char sign = 0;
        if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') ||
            std::sscanf(std::string(rest).c_str(), "%c%2d:%2d", &sign, &hours, &minutes) != 3)
            return false;
        offset = (hours * 60L + minutes) * 60 * (sign == '-' ? -1 : 1);
    }
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    seconds = static_cast<double>(timegm(&fields) - offset) + fraction;
    return true;
}
