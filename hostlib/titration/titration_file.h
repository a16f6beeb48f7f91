// SPDX-License-Identifier: MIT
// A titration as a file: a CSV as the logs are (one header row
// "time,volume_ml,ph,mv,celsius,settle_s,drift_ph_min", then one row per
// reading), with
// its metadata (sample, titrant, concentration) in FILE.meta beside it.
// pandas and spreadsheets read it as it is; the log reader reads it back.
#pragma once

#include "csv_format.h"
#include "log_metadata.h"
#include "log_reader.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

constexpr const char* VolumeKey = "volume_ml";
constexpr const char* SettleKey = "settle_s";
constexpr const char* DriftKey = "drift_ph_min";

// The keys of a titration's metadata, beside those of a log.
struct TitrationKeys {
    const char *sample, *titrant, *concentration;
};
constexpr TitrationKeys TitrationMetadata{"sample", "titrant", "titrant_molar"};

struct TitrationRow {
    std::chrono::system_clock::time_point time; // when the settled reading was taken
    double volume;                              // mL of titrant added in all
    double ph, mv, celsius;                     // NaN for no value
    double settleSeconds;                       // how long it took to settle; NaN when it never did
    double phDriftPerMin;                       // the pH's drift when it was taken, per minute; NaN without pH
    std::array<int, 3> decimals{-1, -1, -1};    // of ph, mv and celsius as the meter sent them; -1: not known
};

// A row of a titration's file as written, with what the curve takes of it.
struct WrittenRow {
    std::string text;  // the line with its end, spelled as the log's own (point locale)
    double volume, ph; // ph NaN: the row has none
    int phDecimals;    // as the meter sent the pH; -1: not known
};

// The header row, with its line end.
std::string WriteTitrationHeader();

// One row, with its line end.
std::string WriteTitrationRow(const TitrationRow& row);

// The metadata entries of a titration; an empty text leaves its key out.
MetadataEntries TitrationEntries(const std::string& sample, const std::string& titrant,
                                 const std::string& concentration);

// True when a log read back is a titration: it has a volume column.
bool IsTitration(const LogContents& log);

// The volumes and pH of a titration read back, with the decimals of each pH
// as written, the rows without pH left out. False, with error, when it has no
// volume or no pH column.
bool ReadTitrationCurve(const LogContents& log, std::vector<double>& volumes, std::vector<double>& ph,
                        std::vector<int>& phDecimals, std::string& error);

// The decimals of a pH that the curve gives (an end point's): the most with
// which the meter sent its readings, 2 when none is known.
int CurveDecimals(const std::vector<int>& phDecimals);

// The rows of the titration in the file at path to go on with, spelt as
// locale spells them. False, with error, when the file is no titration or
// holds a row that cannot be read back.
bool ReadTitrationRows(const std::string& path, CsvLocale locale, std::vector<WrittenRow>& rows, std::string& error);

// The volumes and pH of the rows, with the decimals of each pH, the rows
// without pH left out.
void CurveOfRows(const std::vector<WrittenRow>& rows, std::vector<double>& volumes, std::vector<double>& ph,
                 std::vector<int>& phDecimals);

// The page of the results beside a titration's file: run.csv gives run.html.
std::string TitrationReportPath(const std::string& path);
