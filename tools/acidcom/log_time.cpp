/*
 * Turns the written time of a log row into seconds since 1970 in UTC. ParseLogTime reads from left
 * to right with one shared position, which each helper moves past what it has accepted; Offset
 * takes whatever is left and must use it up. The first helper that fails ends the parse, and
 * seconds is then left untouched.
 */
#include "log_time.h"

#include <ctime>

namespace {

// Reads exactly count digits at text[at] into value and moves at past them.
bool Digits(std::string_view text, size_t& at, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

// Accepts one character out of choices, so "T " allows either a T or a blank between date and
// time.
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
    double fraction = 0, scale = 0.1;
    // Each digit weighs a tenth of the one before: ".25" adds 0.2 and 0.05. A point without digits
    // gives 0.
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
    // The colon and the minutes may be missing: "+02:00", "+0200" and "+02" all give 7200.
    if (at < rest.size() && rest[at] == ':')
        ++at;
    if (at < rest.size() && !Digits(rest, at, 2, minutes))
        return false;
    offset = sign * (hours * 3600L + minutes * 60L);
    return at == rest.size() && hours < 24 && minutes < 60;
}

} // namespace

bool ParseLogTime(std::string_view text, double& seconds) {
    tm fields{};
    size_t at = 0;
    if (!Digits(text, at, 4, fields.tm_year) || !Expect(text, at, "-") || !Digits(text, at, 2, fields.tm_mon) ||
        !Expect(text, at, "-") || !Digits(text, at, 2, fields.tm_mday) || !Expect(text, at, "T ") ||
        !Digits(text, at, 2, fields.tm_hour) || !Expect(text, at, ":") || !Digits(text, at, 2, fields.tm_min))
        return false;
    double fraction = 0;
    if (at < text.size() && text[at] == ':') {
        ++at;
        if (!Digits(text, at, 2, fields.tm_sec))
            return false;
        fraction = Fraction(text, at);
    }
    long offset = 0;
    // The ranges are tested while month and year are still as written; tm wants months from 0 and
    // years from 1900. A second of 60 is let through for leap seconds.
    if (!Offset(text.substr(at), offset) || fields.tm_mon < 1 || fields.tm_mon > 12 || fields.tm_mday < 1 ||
        fields.tm_mday > 31 || fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 60)
        return false;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // timegm reads the fields as UTC whatever the time zone of the machine, and subtracting the
    // offset corrects them: 1970-01-01T01:00:00.5+01:00 gives 3600 - 3600 + 0.5 = 0.5.
    seconds = static_cast<double>(timegm(&fields) - offset) + fraction;
    return true;
}
