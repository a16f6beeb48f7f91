// SPDX-License-Identifier: MIT
// The manual page of a tool, written in roff (the man macros) from the same
// CLI11 definitions and texts that its --help prints, so that the two never
// say different things.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>
#include <vector>

// What the page says that no command or option holds: a section such as
// ENVIRONMENT or FILES, as terms each with its text (a term may be empty for
// a plain paragraph). Texts are laid out as help texts are: each line a new
// line, an empty one between paragraphs, one that begins with a blank kept
// as it stands.
struct ManualEntry {
    const char* term;
    const char* text;
};
struct ManualSection {
    const char* title;
    std::vector<ManualEntry> entries;
};

// The page of program app in section 1: NAME (its name and summary),
// SYNOPSIS (each listed command's usage, then the lines that begin the
// program's description with a blank), DESCRIPTION and the notes of its
// footer, COMMANDS (each with its description, options and footer), OPTIONS,
// EXIT STATUS and EXAMPLES from the program's footer, then sections.
std::string ManualPage(const CLI::App& app, std::string_view summary, std::string_view version,
                       const std::vector<ManualSection>& sections);

// text as roff lines: '-' and '\' escaped, a line that would start with a
// control character guarded, characters beyond ASCII as \[uXXXX]; an empty
// line starts a paragraph, a line that begins with a blank is shown as it
// stands in a block of its own.
std::string RoffText(std::string_view text);
