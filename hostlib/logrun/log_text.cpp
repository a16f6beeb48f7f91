// SPDX-License-Identifier: MIT
#include "log_text.h"

#include "csv_format.h"
#include "jsonl_format.h"
#include "log_columns.h"
#include "log_time.h"
#include "sample_text.h"

#include <cstring>

#include <fmt/core.h>

// Builds the text of a log from a plan and its samples, and words the end of a log whose file
// failed. LogHead gives what stands before the first row, then LogRowText gives one string for
// each sample. Both pass CSV through SpellCsvLines with the plan's locale, so that header and rows
// are spelled alike. ReadingText formats a single reading outside a plan.
std::string LogRowText(const LogPlan& plan, const Sample& sample, bool restarted) {
    const LogRow row = LogRowOf(sample, restarted);
    switch (plan.format) {
    case LogFormat::Csv:
        return SpellCsvLines(WriteCsvRow(row), plan.csvLocale);
    case LogFormat::Json:
        return WriteJsonRow(ColumnKeys(plan.columns), row) + "\n";
    case LogFormat::Text:
        break;
    }
    // The note comes last and brings its own two spaces, so a row without one has no trailing
    // blanks.
    return WriteLogTime(sample.time) + "  " + TextValues(plan.columns, sample) +
           (row.note.empty() ? "" : "  " + row.note) + "\n";
}

std::string LogHead(const LogPlan& plan, const MetadataEntries& metadata) {
    std::string head;
    if (plan.comments)
        head += WriteMetadataLines(metadata, true);
    // A log that is added to has its header row already; a second one would stand among the data.
    if (!plan.appending && plan.format == LogFormat::Csv)
        head += SpellCsvLines(WriteCsvHeader(ColumnKeys(plan.columns)), plan.csvLocale);
    return head;
}

std::string ReadingText(const std::vector<Column>& columns, const Sample& sample, LogFormat format) {
    // A single reading continues no log, so it is never marked as restarted.
    const LogRow row = LogRowOf(sample, false);
    switch (format) {
    case LogFormat::Csv:
        // No locale is applied here: the lines stay as the CSV writers give them.
        return WriteCsvHeader(ColumnKeys(columns)) + WriteCsvRow(row);
    case LogFormat::Json:
        return WriteJsonRow(ColumnKeys(columns), row) + "\n";
    case LogFormat::Text:
        break;
    }
    return TextBlock(columns, sample);
}

std::string LogWriteProblem(LogWrite written, const LogFile& file, long long rows, int cause) {
    // 1 gives "1 row", while 0 and 3 give "0 rows" and "3 rows".
    const std::string taken = fmt::format("{} row{}", rows, rows == 1 ? "" : "s");
    switch (written) {
    case LogWrite::Deleted:
        return fmt::format("{} was deleted while logging: stopped after {}", file.path, taken);
    case LogWrite::Replaced:
        return fmt::format("{} was replaced by another file while logging: stopped after {}, and nothing was "
                           "written into the new one",
                           file.path, taken);
    case LogWrite::Written:
    case LogWrite::Failed:
        break;
    }
    // A file is cut back to its last whole row; a device keeps nothing to cut.
    return fmt::format("cannot write {}: {}{}", file.path, std::strerror(cause),
                       file.regular ? ": it ends with the last whole row, after " + taken : "");
}
