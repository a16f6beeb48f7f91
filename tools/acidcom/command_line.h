// What every command of acidcom shares on its command line: exit codes, the
// options that choose the driver and the device, and the parsing of the
// values that options take.
#pragma once

#include "driver_loader.h"

#include <getopt.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1; // a reading gave no value, or the run failed
constexpr int ExitUsage = 2;

enum class OutputFormat { Text, Csv, Json };

// The long options -p/--port, -l/--library and -d/--device, to be listed in a
// command's option table; the short option letters are "p:l:d:".
extern const option DriverOptions[3];
constexpr const char* DriverOptionLetters = "p:l:d:";

// Help lines for the driver options, for a command's --help, with their
// descriptions starting at the column (counted from 0) of the command's own.
std::string DriverOptionsHelp(size_t column);

// Takes a driver option from getopt_long into choice. Returns false when the
// option is none of them; sets error when its value is wrong.
bool TakeDriverOption(int letter, const char* value, DriverChoice& choice, std::string& error);

// Joins option tables into one that ends with the null entry getopt_long wants.
std::vector<option> JoinOptions(std::initializer_list<std::vector<option>> tables);

// "text", "csv" or "json".
std::optional<OutputFormat> ParseFormat(std::string_view text);

// A list of channels such as "ph,mv,t" or "0,2", in the order given, each once.
std::optional<std::vector<int>> ParseChannels(std::string_view text);

// A time such as "0.5", "500ms", "2s", "10m" or "1h" in milliseconds; a bare
// number is seconds. Only values above zero are accepted.
std::optional<long long> ParseDurationMs(std::string_view text);

// A whole number of 1 or more.
std::optional<long long> ParseCount(std::string_view text);

// Reports a usage error of a command on stderr ("acidcom read: ...", then a
// pointer to its --help) and returns ExitUsage.
int UsageError(const std::string& command, const std::string& message);

// Reports a failure of a command on stderr and returns ExitFailure.
int Failure(const std::string& command, const std::string& message);

// After getopt_long has named a bad option on stderr: the pointer to --help.
int BadOption(const std::string& command);

// --channel and --format, shared by the commands that read: stores the value,
// or returns the usage message for a wrong one (empty when it was taken).
std::string TakeChannels(const char* value, std::vector<int>& channels);
std::string TakeFormat(const char* value, OutputFormat& format);

// What is wrong with the command line once getopt_long is done: an argument
// left over. Empty when there is none.
std::string LeftOverArgument(int argc, char** argv);

// LeftOverArgument, then CheckDriverChoice: empty when the command can go on
// to load its driver.
std::string CheckDriverCommandLine(int argc, char** argv, const DriverChoice& choice);

// Empty when the choice can be loaded as it stands, else what is wrong with
// it: a --port that the library's file name contradicts.
std::string CheckDriverChoice(const DriverChoice& choice);

// LoadDriver for a command: ExitOk, or the status after the message on
// stderr (ExitUsage when the library contradicts --port, else ExitFailure).
int LoadForCommand(const std::string& command, const DriverChoice& choice, Driver& driver);

// Writes text to stdout and flushes it. False when that failed; the cause is
// kept for FinishOutput to tell.
bool WriteOutput(const std::string& text);

// Checks at the end of a command that everything it wrote to stdout went
// out; reports "cannot write the output: <cause>" and gives ExitFailure when
// not, else status.
int FinishOutput(const std::string& command, int status);
