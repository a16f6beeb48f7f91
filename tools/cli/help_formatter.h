// SPDX-License-Identifier: MIT
// How the help of every tool reads: the usage line, what the command does
// (the first line of a command's description is its summary in the list of
// commands, not part of its own help),
// its commands and options in one column, then the closing notes (TIME
// syntax, exit status, examples) from the footer; all within 80 columns.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>
#include <vector>

class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
};

// Gives the app (and the subcommands added to it from now on) the formatter.
void UseHelpFormatter(CLI::App& app);

// The closing notes of a command's help, as its footer: the notes (may be
// empty), "Exit status: ..." and the examples, each a paragraph.
std::string HelpFooter(std::string_view notes, std::string_view exitStatus, const std::vector<const char*>& examples);

// A footer of HelpFooter taken apart again: nothing is missing when the
// footer lacks that paragraph.
struct FooterParts {
    std::string notes;
    std::string exitStatus; // without "Exit status: " and its final full stop
    std::vector<std::string> examples;
};
FooterParts SplitFooter(std::string_view footer);

// "acidcom plot [OPTIONS] LOG": a command with its options and positionals,
// "acidcom COMMAND [OPTIONS]" for one with commands of its own.
std::string UsageText(const CLI::App* app, const std::string& name);

// "-p, --port N" or "    --append".
std::string OptionName(const CLI::Option* option);

// What a command does: its description less the first line, the summary
// that the list of commands shows; the whole description of the program.
std::string LongDescription(const CLI::App* app);

// The commands that the help lists, in the order they were added; a command
// of no group (help itself) is not listed.
std::vector<const CLI::App*> ListedCommands(const CLI::App* app);

// text refilled into lines of at most 80 characters, every line after the
// first starting with indent blanks. Each line of text starts a new line; one
// that begins with a blank is kept as it stands.
std::string Refilled(std::string_view text, size_t indent = 0);
