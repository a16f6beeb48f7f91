// SPDX-License-Identifier: MIT
#include "reading_output.h"

#include "column_hint.h"
#include "log_text.h"
#include "platform_texts.h"

#include <map>

const std::vector<int> AllChannels = {0, 1, 2};

namespace {

// {} is the port.
constexpr Remedy RemedyTable[] = {
    {NoValueCause::Missing, ACIDCOM_MISSING_REMEDY},
    {NoValueCause::BusyHolderUnseen, ACIDCOM_UNSEEN_HOLDER_REMEDY},
};

} // namespace

const std::span<const Remedy> Remedies = RemedyTable;

bool ReportNoValue(const std::vector<Column>& columns, const Sample& sample, const std::string& command, bool askMeter,
                   const std::optional<NoValueHint>& looked) {
    const int first = FirstMissing(sample);
    if (first < 0)
        return false;
    const auto index = static_cast<size_t>(first);
    const NoValueHint hint =
        looked ? *looked
               : ExplainColumn(columns[index], sample.readings[index], sample.ms[index], sample.ms.back(), askMeter);
    PrintText(stderr, NoValueLines(columns, sample, command, hint, Remedies));
    return hint.late;
}

int ReadChannels(const std::vector<Column>& columns, OutputFormat format, const std::string& command) {
    LateReplies replies;
    // The pause after a reading that ran out of time goes into the look that
    // the hint would take after it anyway.
    std::map<const Column*, NoValueHint> looks;
    Sample sample = TakeSample(
        columns, replies, [&looks](const Column& column, const acidcom_reading& reading, long long readingMs) {
            const NoValueHint& hint = looks[&column] = WatchColumnAfterTimeout(column, reading, readingMs);
            return hint.silent;
        });
    // Out before the hint, so that the two come in this order on a terminal.
    if (!WriteOutput(ReadingText(columns, sample, format)))
        return ExitFailure;
    const int first = FirstMissing(sample);
    if (first < 0)
        return ExitOk;
    const auto look = looks.find(&columns[static_cast<size_t>(first)]);
    ReportNoValue(columns, sample, command, true,
                  look == looks.end() ? std::nullopt : std::optional<NoValueHint>(look->second));
    return ExitFailure;
}
