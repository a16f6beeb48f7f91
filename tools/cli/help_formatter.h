// How the help of every tool reads: the usage line, what the command does
// (the first line of a command's description is its summary in the list of
// commands, not part of its own help),
// its commands and options in one column, then the closing notes (TIME
// syntax, exit status, examples) from the footer; all within 80 columns.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
};

// Gives the app (and the subcommands added to it from now on) the formatter.
void UseHelpFormatter(CLI::App& app);

// text refilled into lines of at most 80 characters, every line after the
// first starting with indent blanks. Each line of text starts a new line; one
// that begins with a blank is kept as it stands.
std::string Refilled(std::string_view text, size_t indent = 0);
