// SPDX-License-Identifier: MIT
#include "settle_options.h"

#include "console.h"
#include "log_number.h"
#include "option_checks.h"
#include "print_text.h"
#include "stop_signals.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/core.h>

namespace {

// "0.02/10s", "0.02,2", "/10s": the rates, and the window when given;
// nothing when the text is none of these.
std::optional<SettleSettings> ParseSettleSpec(const std::string& text) {
    // What the text leaves out stays as SettleSettings starts: "/10s" gives no rates, and "0.02"
    // leaves the window alone.
    SettleSettings spec;
    const size_t slash = text.find('/');
    // Without a slash find gives npos, and substr then takes the whole text as rates.
    const std::string deltas = text.substr(0, slash);
    // For "0.02,2" (6 characters) the first piece ends at 4, start becomes 5, the second piece
    // ends at 6, and start 7 ends the loop. The <= lets a trailing comma yield one last empty
    // piece, so that ReadNumber judges it too instead of it being dropped unseen.
    for (size_t start = 0; !deltas.empty() && start <= deltas.size();) {
        const size_t comma = std::min(deltas.find(',', start), deltas.size());
        double delta = 0;
        if (!ReadNumber(deltas.substr(start, comma - start), delta) || delta < 0)
            return std::nullopt;
        spec.rates.push_back(delta);
        start = comma + 1;
    }
    if (slash != std::string::npos) {
        // "10s" comes back as 10000 ms and is kept as 10.0 s. A slash with nothing valid after it
        // refuses the whole text.
        const std::optional<long long> ms = ParseDurationMs(std::string_view(text).substr(slash + 1));
        if (!ms)
            return std::nullopt;
        spec.windowSeconds = static_cast<double>(*ms) / 1000;
    }
    return spec;
}

// "pH 4.05 (drift 0.03)  mV 173 (drift 2)  °C 25": each value, with the
// decimals of the meter's last reading, and its drift.
std::string LiveText(const std::vector<Column>& columns, const SettleProgress& progress, const Sample& last) {
    std::string text = fmt::format("settling {:.1f} s:", progress.elapsedSeconds);
    // The verdicts are in the order of the columns, one for each, so one index serves both.
    for (size_t i = 0; i < columns.size(); ++i) {
        const SettleVerdict& verdict = progress.verdicts[i];
        text += fmt::format("  {} {}", columns[i].name,
                            std::isnan(verdict.value) ? "--" : FormatNumber(verdict.value, DecimalsOf(last, i)));
        // A settled channel loses its drift, so the line shows which channels the wait is still
        // for.
        if (!verdict.settled)
            text += fmt::format(" (drift {}/min)", std::isnan(verdict.drift) ? "--" : RoundedText(verdict.drift));
    }
    return text;
}

} // namespace

void AddSettleOptions(CLI::App& command, SettleSettings& settings, bool valueRequired, const std::string& order) {
    CLI::Option* stable =
        command
            .add_option_function<std::string>(
                "--stable",
                [&settings](const std::string& spec) {
                    // The optional is read without a test because the check below has run the same
                    // parser on the same text: CLI11 validates a value before it calls the
                    // option's function. Without that check a bad text would reach this line as an
                    // empty optional.
                    const SettleSettings given = *ParseSettleSpec(spec);
                    // The fields are copied one by one, as timeoutMs belongs to --stable-timeout;
                    // assigning the whole of given would put its default back.
                    settings.on = true;
                    settings.rates = given.rates;
                    settings.windowSeconds = given.windowSeconds;
                },
                "wait until the readings cover WINDOW and those of the last WINDOW drift no more than RATE per "
                "minute (the slope of a regression line over them): the defaults are 0.02 pH, 1 mV and 0.5 \xC2\xB0"
                "C per minute over 30s, never finer than one display step per window; RATE is one number per "
                "channel, in the order " +
                    order +
                    ", separated by commas (a channel left out keeps its default); WINDOW is a TIME, within the "
                    "timeout: 0.05/15s, /10s")
            ->type_name("RATE/WINDOW")
            ->check(Takes("RATE/WINDOW, such as 0.05/15s, 0.05,2 or /10s: numbers of 0 or more, and a TIME",
                          [](std::string& text) { return ParseSettleSpec(text).has_value(); }));
    // Lets --stable stand alone. ParseSettleSpec takes a text without rates or slash and leaves
    // the defaults.
    if (!valueRequired)
        stable->expected(0, 1)->default_str("");
    command
        .add_option("--stable-timeout", settings.timeoutMs,
                    "give up when the readings have not settled within TIME (default: 2m): exit status 1, with "
                    "the last drift")
        ->type_name("TIME")
        ->transform(TimeInMs());
}

SettledSample ReadSettled(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria,
                          const SettleSettings& settings) {
    using Clock = std::chrono::steady_clock;
    const StopSignals signals;
    const bool live = IsTerminal(stderr);
    // Starting from now, the first plain line comes after a second, so a wait that settles sooner
    // leaves none in a log.
    auto lastLine = Clock::now();
    const SettledSample result = ReadSettledSample(
        columns, criteria, settings, [&](const SettleProgress& progress, const Sample& last, double seconds) {
            // The carriage return and the erase-to-end-of-line sequence write each text over the
            // one before, also when the new one is shorter.
            if (live)
                Print(stderr, "\r\033[K{}", LiveText(columns, progress, last));
            else if (Clock::now() - lastLine >= std::chrono::seconds(1)) {
                Print(stderr, "{}\n", LiveText(columns, progress, last));
                lastLine = Clock::now();
            }
            // Sleeps until the next reading is due. WaitUntil is true when a stop signal came, so
            // the negation tells ReadSettledSample whether to go on. The cast is needed because a
            // duration in double seconds does not turn into the clock's whole ticks by itself.
            return !signals.WaitUntil(
                Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
        });
    // Removes the live line, so that the result or an error does not start in the middle of it.
    if (live)
        Print(stderr, "\r\033[K");
    return result;
}
