// SPDX-License-Identifier: MIT
#include "option_checks.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// "text, csv or json".
std::string Alternatives(const std::vector<std::pair<std::string, std::string>>& names) {
    std::string list;
    // The first name is tested for before the last, so a single name stands without "or".
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i].first;
    return list;
}

// from_chars ignores the locale and skips neither blanks nor a leading '+'. Reading must also end
// at the end of the text, so "12x" fails, as does a number too large for Number.
template <typename Number> bool ReadWhole(std::string_view text, Number& value) {
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

CLI::Validator Takes(const std::string& what, std::function<bool(std::string&)> accept) {
    return CLI::Validator(
        [what, accept](std::string& value) {
            // accept may change value, and the message has to quote what was typed.
            const std::string given = value;
            return accept(value) ? std::string() : fmt::format("takes {}, not '{}'", what, given);
        },
        "");
}

CLI::Validator OneOf(const std::vector<std::pair<std::string, std::string>>& names) {
    // names is captured by copy, since the validator outlives this call. The comparison is exact,
    // case included.
    return Takes(Alternatives(names), [names](std::string& value) {
        for (const auto& [name, stored] : names) {
            if (value == name) {
                value = stored;
                return true;
            }
        }
        return false;
    });
}

CLI::Validator WholeNumber(long long low) {
    return Takes(fmt::format("a whole number of {} or more", low), [low](std::string& value) {
        long long number = 0;
        return ReadWhole(value, number) && number >= low;
    });
}

CLI::Validator DecimalNumber() {
    return Takes("a number such as -12.5", [](std::string& value) {
        std::string_view text = value;
        // from_chars takes no '+', so one is skipped, in the view only: the stored value keeps it.
        // "+-5" is left alone and so refused.
        if (text.size() > 1 && text[0] == '+' && text[1] != '-')
            text.remove_prefix(1);
        double number = 0;
        // from_chars also reads "inf" and "nan", which isfinite turns away.
        return ReadWhole(text, number) && std::isfinite(number);
    });
}

CLI::Validator NotEmpty(const std::string& what) {
    return Takes(what, [](std::string& value) { return !value.empty(); });
}

CLI::Validator TimeInMs() {
    return Takes("a time such as 2, 0.5s, 500ms, 10m, 1h or 1h30m", [](std::string& value) {
        // "1h30m" is stored as "5400000".
        const auto ms = ParseDurationMs(value);
        if (ms)
            value = std::to_string(*ms);
        return ms.has_value();
    });
}

std::optional<long long> ParseDurationMs(std::string_view text) {
    // From the largest unit down: each term of "1h30m" takes a smaller unit than the one before.
    struct Unit {
        std::string_view name;
        double ms;
        int rank;
    };
    // Units of one rank exclude each other, as "min" and "m" do. Seconds must stay at index 3,
    // which a bare number uses below.
    const Unit units[] = {{"h", 3'600'000, 0}, {"min", 60'000, 1}, {"m", 60'000, 1}, {"s", 1000, 2}, {"ms", 1, 3}};
    double total = 0;
    int next = 0; // the largest rank that the next term may take
    for (std::string_view rest = text; !rest.empty();) {
        // Keeps out signs, blanks and "inf", some of which from_chars would take.
        if (!std::isdigit(static_cast<unsigned char>(rest[0])) && rest[0] != '.')
            return std::nullopt;
        double value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        rest.remove_prefix(static_cast<size_t>(end - rest.data()));
        size_t letters = 0;
        while (letters < rest.size() && std::isalpha(static_cast<unsigned char>(rest[letters])))
            ++letters;
        const std::string_view name = rest.substr(0, letters);
        rest.remove_prefix(letters);
        // A bare number is seconds, and only on its own: "1h30" says neither.
        if (name.empty() && (next > 0 || !rest.empty()))
            return std::nullopt;
        const Unit* unit = name.empty() ? &units[3] : nullptr;
        for (const Unit& each : units) {
            // In "1h30m", h has rank 0 and sets next to 1, which m meets. In "30m1h", m sets next
            // to 2 and h is refused; a repeated unit fails likewise.
            if (each.name == name && each.rank >= next)
                unit = &each;
        }
        if (unit == nullptr)
            return std::nullopt;
        total += value * unit->ms;
        next = unit->rank + 1;
    }
    const double ms = std::round(total);
    // An empty text has a total of 0 and ends here. "0.5ms" rounds to 1 and passes, "0.4ms" does
    // not. The upper bound keeps the cast within long long.
    if (ms < 1 || ms > 1e15)
        return std::nullopt;
    return static_cast<long long>(ms);
}
