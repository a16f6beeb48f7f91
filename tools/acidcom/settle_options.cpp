/*
 * Turns the text of --stable into one criterion per column and runs the wait for the readings to
 * settle. The option's check and SettleCriteria both go through ParseSettleSpec, so what the
 * command line accepts is what is later applied. A command calls SettleCriteria, then
 * SettleProblem to refuse a wait that cannot succeed, then ReadSettled, which feeds
 * ReadUntilSettled with readings and pauses between them. Criteria, verdicts and sample values are
 * matched to the columns by index throughout, so they must keep the columns' order.
 */
#include "settle_options.h"

#include "console.h"
#include "log_number.h"
#include "option_checks.h"
#include "print_text.h"
#include "stop_signals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/core.h>

namespace {

// What the user gave and no more: fewer deltas than columns, or no window, leaves the defaults to
// SettleCriteria.
struct SettleSpec {
    std::vector<double> deltas;
    std::optional<double> windowSeconds;
};

// "0.02/10s", "0.02,2", "/10s": the deltas, and the window when given.
std::optional<SettleSpec> ParseSettleSpec(const std::string& text) {
    SettleSpec spec;
    const size_t slash = text.find('/');
    const std::string deltas = text.substr(0, slash);
    // For "0.02,2" the pieces are 0 to 4 and 5 to 6; start then becomes 7, past the size of 6, and
    // the loop ends. "/10s" has nothing before the slash and skips the loop, which leaves the
    // deltas empty.
    for (size_t start = 0; !deltas.empty() && start <= deltas.size();) {
        const size_t comma = std::min(deltas.find(',', start), deltas.size());
        double delta = 0;
        if (!ReadNumber(deltas.substr(start, comma - start), delta) || delta < 0)
            return std::nullopt;
        spec.deltas.push_back(delta);
        start = comma + 1;
    }
    if (slash != std::string::npos) {
        // A slash promises a window, so text after it that is no duration refuses the whole spec
        // instead of falling back to the default.
        const std::optional<long long> ms = ParseDurationMs(std::string_view(text).substr(slash + 1));
        if (!ms)
            return std::nullopt;
        spec.windowSeconds = static_cast<double>(*ms) / 1000;
    }
    return spec;
}

// Rounded to thousandths, so a drift of 0.03149 is shown as 0.031.
std::string Number(double value) { return FormatNumber(std::round(value * 1000) / 1000); }

// "pH 4.05 (drift 0.03)  mV 173 (drift 2)  °C 25": each value, with the
// decimals of the meter's last reading, and its drift.
std::string LiveText(const std::vector<Column>& columns, const SettleProgress& progress, const Sample& last) {
    std::string text = fmt::format("settling {:.1f} s:", progress.elapsedSeconds);
    for (size_t i = 0; i < columns.size(); ++i) {
        const SettleVerdict& verdict = progress.verdicts[i];
        // NaN marks a value or a drift that is not to be had and is shown as "--". A column that
        // has settled loses its drift, so the line shows at a glance which ones are still awaited.
        text += fmt::format("  {} {}", columns[i].name,
                            std::isnan(verdict.value) ? "--" : FormatNumber(verdict.value, DecimalsOf(last, i)));
        if (!verdict.settled)
            text += fmt::format(" (drift {}/min)", std::isnan(verdict.drift) ? "--" : Number(verdict.drift));
    }
    return text;
}

} // namespace

// The callbacks and options write into settings when the command line is parsed, after this
// function has returned, so settings must outlive the command.
void AddSettleOptions(CLI::App& command, SettleSettings& settings, bool valueRequired, const std::string& order) {
    CLI::Option* stable =
        command
            .add_option_function<std::string>(
                "--stable",
                [&settings](const std::string& spec) {
                    settings.on = true;
                    settings.spec = spec;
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
    // Lets --stable stand alone, without a RATE/WINDOW after it; the callback still runs and sets
    // settings.on.
    if (!valueRequired)
        stable->expected(0, 1)->default_str("");
    command
        .add_option("--stable-timeout", settings.timeoutMs,
                    "give up when the readings have not settled within TIME (default: 2m): exit status 1, with "
                    "the last drift")
        ->type_name("TIME")
        ->transform(TimeInMs());
}

std::vector<SettleCriterion> SettleCriteria(const std::vector<Column>& columns, const SettleSettings& settings) {
    // Malformed text was refused by the option's check; should some get here from elsewhere, every
    // column takes its defaults.
    const SettleSpec spec = ParseSettleSpec(settings.spec).value_or(SettleSpec{});
    std::vector<SettleCriterion> criteria;
    for (size_t i = 0; i < columns.size(); ++i) {
        // The default goes by the column's channel, the rate given by its position. With columns
        // pH, mV, °C and "0.05,2/15s", pH gets 0.05, mV gets 2, °C keeps its default rate, and all
        // three get a window of 15 s.
        SettleCriterion criterion = DefaultSettling[columns[i].channel];
        if (i < spec.deltas.size())
            criterion.ratePerMin = spec.deltas[i];
        criterion.windowSeconds = spec.windowSeconds.value_or(criterion.windowSeconds);
        criteria.push_back(criterion);
    }
    return criteria;
}

std::string SettleProblem(const std::vector<SettleCriterion>& criteria, const SettleSettings& settings) {
    for (const SettleCriterion& criterion : criteria) {
        // The first criterion with a problem is the one reported. The timeout is kept in
        // milliseconds but compared in seconds, as the windows are.
        const char* problem = CriterionProblem(criterion, static_cast<double>(settings.timeoutMs) / 1000);
        if (problem != nullptr)
            return fmt::format("--stable over {} within --stable-timeout {}: {}", SecondsText(criterion.windowSeconds),
                               SecondsText(static_cast<double>(settings.timeoutMs) / 1000), problem);
    }
    return {};
}

SettledSample ReadSettled(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria,
                          const SettleSettings& settings) {
    using Clock = std::chrono::steady_clock;
    // Takes Ctrl-C over for the length of the wait; its destructor puts the handlers from before
    // back.
    const StopSignals signals;
    const bool live = IsTerminal(stderr);
    LateReplies replies;
    SettledSample result;
    auto lastLine = Clock::now();
    bool first = true;
    // Keeps the whole sample in result for the live line and the caller, and returns only the
    // values. A missing one goes out as NaN, since NoValue is an ordinary number, -777, and would
    // count as a reading.
    const ReadChannelsOnce read = [&]() {
        result.sample = TakeSample(columns, replies);
        std::vector<double> values;
        for (double value : result.sample.values)
            values.push_back(HasValue(value) ? value : NAN);
        return values;
    };
    // Called between readings; false means that the wait is to end. It relies on read having
    // filled result.sample before.
    const SettlePause pause = [&](const SettleProgress& progress, double seconds) {
        // A meter that gives nothing at first is not settling: it is missing, and the reason is told now.
        if (std::exchange(first, false) &&
            std::none_of(result.sample.values.begin(), result.sample.values.end(), HasValue)) {
            result.noValue = true;
            return false;
        }
        if (live)
            Print(stderr, "\r\033[K{}", LiveText(columns, progress, result.sample));
        else if (Clock::now() - lastLine >= std::chrono::seconds(1)) {
            // Without a terminal the lines cannot overwrite each other, so they are held to one a
            // second; the first comes a second after the start at the earliest.
            Print(stderr, "{}\n", LiveText(columns, progress, result.sample));
            lastLine = Clock::now();
        }
        // WaitUntil returns true on a request to stop, hence the negation.
        return !signals.WaitUntil(Clock::now() +
                                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    };
    result.progress = ReadUntilSettled(read, criteria, static_cast<double>(settings.timeoutMs) / 1000, pause);
    // A settled value is the regression's at the last reading: the noise of one reading averaged out.
    for (size_t i = 0; result.progress.settled && i < result.sample.values.size(); ++i)
        result.sample.values[i] = result.progress.verdicts[i].value;
    if (live)
        Print(stderr, "\r\033[K");
    return result;
}

std::string DriftText(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria,
                      const SettleProgress& progress) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        const SettleVerdict& verdict = progress.verdicts[i];
        if (verdict.settled)
            continue;
        // The comma depends on the text so far, not on the index, because settled columns before
        // this one may have been skipped.
        text += fmt::format("{}{} drifts {}/min over {} (at most {})", text.empty() ? "" : ", ", columns[i].name,
                            std::isnan(verdict.drift) ? "--" : Number(verdict.drift),
                            SecondsText(criteria[i].windowSeconds), Number(criteria[i].ratePerMin));
    }
    return text;
}

std::string CriteriaText(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        // The window is named once for a run of neighbours that share it: windows of 30, 30 and 10
        // s put "over 30 s" after the second column and "over 10 s" after the third.
        const bool lastOfWindow = i + 1 == columns.size() || criteria[i + 1].windowSeconds != criteria[i].windowSeconds;
        text += fmt::format("{}{} {}/min{}", i == 0 ? "" : ", ", Number(criteria[i].ratePerMin), columns[i].name,
                            lastOfWindow ? " over " + SecondsText(criteria[i].windowSeconds) : "");
    }
    return text;
}

std::string SecondsText(double seconds) {
    // Only whole minutes are shown as minutes: 120 goes to this branch, while 90 stays "90 s".
    if (seconds >= 60 && std::fmod(seconds, 60) == 0)
        return fmt::format("{} min", seconds / 60);
    return fmt::format("{} s", Number(seconds));
}
