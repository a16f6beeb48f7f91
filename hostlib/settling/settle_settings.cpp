// SPDX-License-Identifier: MIT
#include "settle_settings.h"

#include "log_number.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/core.h>

// Turns the settings of a run into one criterion per column, waits for a sample to meet them, and
// words the outcome. The criteria are built first and handed to the other functions, which match
// columns, criteria, verdicts and values by index, so all must keep the same order and length. The
// wait itself is ReadUntilSettled's: it calls back here for each reading and each pause, and both
// callbacks share the result being filled.
std::vector<SettleCriterion> SettleCriteria(const std::vector<Column>& columns, const SettleSettings& settings) {
    std::vector<SettleCriterion> criteria;
    for (size_t i = 0; i < columns.size(); ++i) {
        SettleCriterion criterion = DefaultSettling[columns[i].channel];
        if (i < settings.rates.size())
            criterion.ratePerMin = settings.rates[i];
        criterion.windowSeconds = settings.windowSeconds.value_or(criterion.windowSeconds);
        criteria.push_back(criterion);
    }
    return criteria;
}

SettledSample ReadSettledSample(
    const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria, const SettleSettings& settings,
    const std::function<bool(const SettleProgress& progress, const Sample& last, double pauseSeconds)>& pause) {
    // Lives through the whole wait, so a timeout in one round delays the query of the next.
    LateReplies replies;
    SettledSample result;
    bool first = true;
    const ReadChannelsOnce read = [&]() {
        result.sample = TakeSample(columns, replies);
        std::vector<double> values;
        // The marker for no value is a plain number and would distort the regression; NaN stands
        // for the gap instead. The sample itself keeps the marker.
        for (double value : result.sample.values)
            values.push_back(HasValue(value) ? value : NAN);
        return values;
    };
    const SettlePause next = [&](const SettleProgress& progress, double seconds) {
        // A meter that gives nothing at first is not settling: it is missing, and the reason is told now.
        if (std::exchange(first, false) &&
            std::none_of(result.sample.values.begin(), result.sample.values.end(), HasValue)) {
            result.noValue = true;
            return false;
        }
        return pause(progress, result.sample, seconds);
    };
    result.progress = ReadUntilSettled(read, criteria, static_cast<double>(settings.timeoutMs) / 1000, next);
    // A settled value is the regression's at the last reading: the noise of one reading averaged out.
    for (size_t i = 0; result.progress.settled && i < result.sample.values.size(); ++i)
        result.sample.values[i] = result.progress.verdicts[i].value;
    return result;
}

std::string SettleProblem(const std::vector<SettleCriterion>& criteria, const SettleSettings& settings) {
    for (const SettleCriterion& criterion : criteria) {
        // The timeout is in milliseconds and the criteria in seconds: 120000 becomes 120. The
        // first criterion with a problem decides the text.
        const char* problem = CriterionProblem(criterion, static_cast<double>(settings.timeoutMs) / 1000);
        if (problem != nullptr)
            return fmt::format("--stable over {} within --stable-timeout {}: {}", SecondsText(criterion.windowSeconds),
                               SecondsText(static_cast<double>(settings.timeoutMs) / 1000), problem);
    }
    return {};
}

std::string DriftText(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria,
                      const SettleProgress& progress) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        const SettleVerdict& verdict = progress.verdicts[i];
        if (verdict.settled)
            continue;
        text += fmt::format("{}{} drifts {}/min over {} (at most {})", text.empty() ? "" : ", ", columns[i].name,
                            std::isnan(verdict.drift) ? "--" : RoundedText(verdict.drift),
                            SecondsText(criteria[i].windowSeconds), RoundedText(criteria[i].ratePerMin));
    }
    return text;
}

std::string CriteriaText(const std::vector<Column>& columns, const std::vector<SettleCriterion>& criteria) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        // Neighbours with equal windows share one mention of it, after the last of them. Windows
        // of 30, 30 and 45 s give "0.02 pH/min, 1 mV/min over 30 s, 0.5 °C/min over 45 s".
        const bool lastOfWindow = i + 1 == columns.size() || criteria[i + 1].windowSeconds != criteria[i].windowSeconds;
        text += fmt::format("{}{} {}/min{}", i == 0 ? "" : ", ", RoundedText(criteria[i].ratePerMin), columns[i].name,
                            lastOfWindow ? " over " + SecondsText(criteria[i].windowSeconds) : "");
    }
    return text;
}

std::string RoundedText(double value) { return FormatNumber(std::round(value * 1000) / 1000); }

std::string SecondsText(double seconds) {
    // Only whole minutes are told as minutes: 120 becomes "2 min", while 90 leaves a remainder of
    // 30 and stays "90 s".
    if (seconds >= 60 && std::fmod(seconds, 60) == 0)
        return fmt::format("{} min", seconds / 60);
    return fmt::format("{} s", RoundedText(seconds));
}
