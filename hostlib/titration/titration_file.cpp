// SPDX-License-Identifier: MIT
#include "titration_file.h"

#include "csv_format.h"
#include "file_name.h"
#include "log_number.h"
#include "log_schema.h"
#include "log_time.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/core.h>

namespace {

// The column of the key, or -1.
int ColumnOf(const LogContents& log, const std::string& key) {
    const auto found = std::find_if(log.columns.begin(), log.columns.end(),
                                    [&key](const LogColumn& column) { return column.key == key; });
    return found == log.columns.end() ? -1 : static_cast<int>(found - log.columns.begin());
}

// A value that is not finite leaves its cell empty, so a missing reading never looks like a
// number.
std::string Cell(double value, int decimals = -1) { return std::isfinite(value) ? FormatNumber(value, decimals) : ""; }

// A pH meter's display: hundredths.
constexpr int MeterPhDecimals = 2;

} // namespace

// The order of the columns must match the cells of WriteTitrationRow, and ReadTitrationRows
// compares a file's first line with this text: a change here makes it refuse files written before.
std::string WriteTitrationHeader() {
    return fmt::format("{},{},{},{},{},{},{}\n", TimeKey, VolumeKey, Channels[0].key, Channels[1].key, Channels[2].key,
                       SettleKey, DriftKey);
}

std::string WriteTitrationRow(const TitrationRow& row) {
    // Settling time is rounded to tenths and drift to thousandths: 12.34 s is written as 12.3. NaN
    // passes through std::round unchanged and ends as an empty cell.
    return fmt::format("{},{},{},{},{},{},{}\n", WriteLogTime(row.time), Cell(row.volume),
                       Cell(row.ph, row.decimals[0]), Cell(row.mv, row.decimals[1]), Cell(row.celsius, row.decimals[2]),
                       Cell(std::round(row.settleSeconds * 10) / 10),
                       Cell(std::round(row.phDriftPerMin * 1000) / 1000));
}

MetadataEntries TitrationEntries(const std::string& sample, const std::string& titrant,
                                 const std::string& concentration) {
    MetadataEntries entries;
    // The table points at the arguments, so a text is copied only when its entry is kept.
    const std::pair<const char*, const std::string*> given[] = {{TitrationMetadata.sample, &sample},
                                                                {TitrationMetadata.titrant, &titrant},
                                                                {TitrationMetadata.concentration, &concentration}};
    for (const auto& [key, value] : given) {
        if (!value->empty())
            entries.emplace_back(key, *value);
    }
    return entries;
}

bool IsTitration(const LogContents& log) { return ColumnOf(log, VolumeKey) >= 0; }

// The three vectors run in parallel: index i is the same reading in each. They are cleared only
// once both columns are found, so a failure leaves them as they were.
bool ReadTitrationCurve(const LogContents& log, std::vector<double>& volumes, std::vector<double>& ph,
                        std::vector<int>& phDecimals, std::string& error) {
    const int volume = ColumnOf(log, VolumeKey), acidity = ColumnOf(log, Channels[0].key);
    if (volume < 0 || acidity < 0) {
        error = fmt::format("a titration has the columns {} and {}", VolumeKey, Channels[0].key);
        return false;
    }
    volumes.clear();
    ph.clear();
    phDecimals.clear();
    for (size_t row = 0; row < log.times.size(); ++row) {
        // Skipped before any push, so that the vectors stay of one length.
        if (!std::isfinite(log.values[static_cast<size_t>(acidity)][row]))
            continue;
        volumes.push_back(log.values[static_cast<size_t>(volume)][row]);
        ph.push_back(log.values[static_cast<size_t>(acidity)][row]);
        phDecimals.push_back(log.decimals[static_cast<size_t>(acidity)][row]);
    }
    return true;
}

int CurveDecimals(const std::vector<int>& phDecimals) {
    const auto most = std::max_element(phDecimals.begin(), phDecimals.end());
    // The test for end comes first, since an empty list has no element to look at. Decimals of 2,
    // 3 and -1 give 3; a list of only -1 gives 2.
    return most == phDecimals.end() || *most < 0 ? MeterPhDecimals : *most;
}

// Each line is kept twice: as the file spells it, for ReadLog to parse, and in point spelling, for
// the text of the WrittenRow. Rows are appended to what the caller passes, and only after every
// check has passed, so a failure adds none.
bool ReadTitrationRows(const std::string& path, CsvLocale locale, std::vector<WrittenRow>& rows, std::string& error) {
    std::ifstream in(FilePath(path));
    std::string header, line;
    const std::string expected = SpellCsvLines(WriteTitrationHeader(), locale);
    // std::getline drops the line end that the expected header carries, so it is put back to
    // compare. A file that cannot be opened takes this path too.
    if (!in || !std::getline(in, header) || header + "\n" != expected) {
        error = fmt::format("{} is no titration to go on with: its first line is not '{}'{}", path,
                            expected.substr(0, expected.size() - 1),
                            CsvLocaleOfHeader(header) != locale ? " (the file and --csv-locale differ)" : "");
        return false;
    }
    std::stringstream text;
    text << header << '\n';
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        lines.push_back(ReadCsvLineOfLocale(line, locale) + "\n");
        text << line << '\n';
    }
    LogContents log;
    if (!ReadLog(text, path, log, error))
        return false;
    // Line i is paired with parsed row i below, so the counts must agree: one row left out by the
    // reader would give every later line the values of another. A file with a header and no rows
    // is refused as well.
    if (!log.warnings.empty() || log.times.size() != lines.size() || lines.empty()) {
        error = fmt::format("{} holds rows that cannot be read back ({}): it cannot be gone on with", path,
                            log.warnings.empty() ? "none" : log.warnings.front());
        return false;
    }
    // Has no answer for a missing key: it relies on the header having matched exactly above.
    const auto column = [&log](const char* key) {
        return static_cast<size_t>(std::find_if(log.columns.begin(), log.columns.end(),
                                                [key](const LogColumn& each) { return each.key == key; }) -
                                   log.columns.begin());
    };
    for (size_t i = 0; i < lines.size(); ++i)
        rows.push_back({lines[i], log.values[column(VolumeKey)][i], log.values[column(Channels[0].key)][i],
                        log.decimals[column(Channels[0].key)][i]});
    return true;
}

// Appends without clearing, unlike ReadTitrationCurve, so the caller passes empty vectors for a
// fresh curve. The three grow together, and a row without pH adds to none of them.
void CurveOfRows(const std::vector<WrittenRow>& rows, std::vector<double>& volumes, std::vector<double>& ph,
                 std::vector<int>& phDecimals) {
    for (const WrittenRow& row : rows) {
        if (!std::isnan(row.ph)) {
            volumes.push_back(row.volume);
            ph.push_back(row.ph);
            phDecimals.push_back(row.phDecimals);
        }
    }
}

// Only the last extension is replaced: run.1.csv gives run.1.html, and a name without one gains
// .html.
std::string TitrationReportPath(const std::string& path) { return Utf8Name(FilePath(path).replace_extension(".html")); }
