// SPDX-License-Identifier: MIT
#include "log_time.h"

#include <fmt/core.h>

namespace {

// Reads exactly count digits at text[at] into value and moves at past them.
bool Digits(std::string_view text, size_t& at, int count, int& value) {
    // On failure at may already stand past some digits, so a caller has to give up rather than try
    // another form from there.
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

// Takes one character if it is among the choices: "T " accepts either a T or a blank between date
// and time.
bool Expect(std::string_view text, size_t& at, std::string_view choices) {
    if (at >= text.size() || choices.find(text[at]) == std::string_view::npos)
        return false;
    ++at;
    return true;
}

// The decimals of the seconds, when a point or a comma starts them.
double Fraction(std::string_view text, size_t& at) {
    if (at >= text.size() || (text[at] != '.' && text[at] != ','))
        return 0;
    // The scale shrinks tenfold per digit: ".25" adds 2 * 0.1 and 5 * 0.01. A point without digits
    // gives 0.
    double fraction = 0, scale = 0.1;
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
        fraction += (text[at] - '0') * scale;
    return fraction;
}

// The offset from UTC in seconds of the rest of the text; false when the
// rest is no offset.
bool Offset(std::string_view rest, long& offset) {
    offset = 0;
    if (rest.empty() || rest == "Z" || rest == "z")
        return true;
    if (rest[0] != '+' && rest[0] != '-')
        return false;
    const long sign = rest[0] == '-' ? -1 : 1;
    size_t at = 1;
    int hours = 0, minutes = 0;
    if (!Digits(rest, at, 2, hours))
        return false;
    if (at < rest.size() && rest[at] == ':')
        ++at;
    // The minutes may be left out: "+02", "+0200" and "+02:00" all give 7200.
    if (at < rest.size() && !Digits(rest, at, 2, minutes))
        return false;
    // The sign covers hours and minutes together: "-03:30" is -(10800 + 1800) = -12600.
    offset = sign * (hours * 3600L + minutes * 60L);
    return at == rest.size() && hours < 24 && minutes < 60;
}

} // namespace

bool ReadLogTime(std::string_view text, double& seconds) {
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, whole = 0;
    size_t at = 0;
    if (!Digits(text, at, 4, year) || !Expect(text, at, "-") || !Digits(text, at, 2, month) || !Expect(text, at, "-") ||
        !Digits(text, at, 2, day) || !Expect(text, at, "T ") || !Digits(text, at, 2, hours) || !Expect(text, at, ":") ||
        !Digits(text, at, 2, minutes))
        return false;
    double fraction = 0;
    // Seconds are optional, and decimals are looked for only after them.
    if (at < text.size() && text[at] == ':') {
        ++at;
        if (!Digits(text, at, 2, whole))
            return false;
        fraction = Fraction(text, at);
    }
    long offset = 0;
    // Offset gets all that is left, so stray text at the end fails here. A second of 60 is let
    // through for leap seconds and counts as the first second of the next minute.
    if (!Offset(text.substr(at), offset) || month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 ||
        minutes > 59 || whole > 60)
        return false;
    using namespace std::chrono;
    // A day past the month's end runs on into the next month, as a calendar of days counts it.
    const sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
    const long long local = date.time_since_epoch().count() * 86400LL + hours * 3600LL + minutes * 60LL + whole;
    // An offset ahead of UTC is subtracted: 12:00 at +02:00 is 43200 - 7200 = 36000 seconds into
    // the day, 10:00 UTC.
    seconds = static_cast<double>(local - offset) + fraction;
    return true;
}

std::string WriteLogTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds towards the past even before the epoch, where a plain cast would round towards
    // zero; this keeps the time of day from turning negative.
    const auto ms = floor<milliseconds>(time);
    const auto date = floor<days>(ms);
    const year_month_day calendar{date};
    const hh_mm_ss clock{ms - date};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}", static_cast<int>(calendar.year()),
                       static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       clock.subseconds().count());
}
