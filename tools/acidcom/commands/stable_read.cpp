// SPDX-License-Identifier: MIT
#include "stable_read.h"

#include "log_text.h"
#include "print_text.h"
#include "reading_output.h"

#include <fmt/core.h>

// Turns a wait for settled readings into one printed result and an exit status. The criteria are
// checked first, so that settings which cannot work are refused before the meter is asked.
// ReadSettled then does the waiting, and its outcomes are told apart in a fixed order: no value,
// time run out, interrupted, settled. Only the last prints a reading.
int ReadStableChannels(const std::vector<Column>& columns, OutputFormat format, const SettleSettings& settings,
                       const std::string& command) {
    const std::vector<SettleCriterion> criteria = SettleCriteria(columns, settings);
    if (const std::string problem = SettleProblem(criteria, settings); !problem.empty())
        return Failure(command, problem);
    const SettledSample settled = ReadSettled(columns, criteria, settings);
    if (settled.noValue) {
        ReportNoValue(columns, settled.sample, command, true);
        return ExitFailure;
    }
    if (settled.progress.timedOut)
        return Failure(command, fmt::format("not settled within {}: {}",
                                            SecondsText(static_cast<double>(settings.timeoutMs) / 1000),
                                            DriftText(columns, criteria, settled.progress)));
    // With no value and the time limit ruled out above, an unsettled result can only mean that the
    // wait was stopped.
    if (!settled.progress.settled)
        return Failure(command, "interrupted before the readings settled");
    const std::string took = fmt::format("settled in {:.1f} s", settled.progress.elapsedSeconds);
    // In csv and json the output stays a log's; the time it took goes beside it.
    if (format != OutputFormat::Text)
        Print(stderr, "{}: {}\n", command, took);
    const std::string text = ReadingText(columns, settled.sample, format);
    return WriteOutput(format == OutputFormat::Text ? text + took + "\n" : text) ? ExitOk : ExitFailure;
}
