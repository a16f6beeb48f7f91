// SPDX-License-Identifier: MIT
#include "help_formatter.h"

#include <fmt/core.h>

#include <algorithm>
#include <memory>

namespace {

constexpr size_t LineWidth = 80;
// HelpFooter writes this lead and SplitFooter recognises the paragraph by it, so both have to use
// the same text.
constexpr std::string_view ExitStatusLead = "Exit status: ";
// The leading blank also makes Refilled keep an example on one line, however long it is.
constexpr std::string_view ExampleIndent = "  ";

// Characters, not UTF-8 bytes: "°C" is two.
size_t Shown(std::string_view text) {
    // Counts the bytes that do not continue a UTF-8 character; continuation bytes have the top
    // bits 10. "°C" is C2 B0 43, of which B0 is left out.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string CommandList(const CLI::App* app) {
    std::string list;
    for (const CLI::App* command : ListedCommands(app)) {
        const std::string description = command->get_description();
        // Only the summary line is shown. Without a line break find gives npos, and substr then
        // takes the whole description.
        list += fmt::format("  {:<9} {}\n", command->get_name(), description.substr(0, description.find('\n')));
    }
    return list.empty() ? list : "\nCommands:\n" + list;
}

std::string OptionList(const CLI::App* app) {
    const auto options = app->get_options([](const CLI::Option* o) { return o->nonpositional(); });
    size_t column = 0;
    for (const CLI::Option* option : options)
        column = std::max(column, OptionName(option).size() + 4);
    std::string list = "\nOptions:\n";
    for (const CLI::Option* option : options)
        list +=
            fmt::format("  {:<{}}{}\n", OptionName(option), column - 2, Refilled(option->get_description(), column));
    return list;
}

} // namespace

std::string HelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const {
    // CommandList and OptionList bring their own blank line in front, so a program without listed
    // commands leaves no gap.
    std::string help = "Usage: " + UsageText(app, name) + "\n" + Refilled(LongDescription(app)) + "\n" +
                       CommandList(app) + OptionList(app);
    if (!app->get_footer().empty())
        help += "\n" + Refilled(app->get_footer()) + "\n";
    return help;
}

void UseHelpFormatter(CLI::App& app) { app.formatter(std::make_shared<HelpFormatter>()); }

// The blank lines between the paragraphs are where SplitFooter cuts, so the examples are joined by
// single line breaks to stay one paragraph.
std::string HelpFooter(std::string_view notes, std::string_view exitStatus, const std::vector<const char*>& examples) {
    std::string footer = notes.empty() ? "" : fmt::format("{}\n\n", notes);
    footer += fmt::format("{}{}.\n\n{}:", ExitStatusLead, exitStatus, examples.size() == 1 ? "Example" : "Examples");
    for (const char* example : examples)
        footer += fmt::format("\n{}{}", ExampleIndent, example);
    return footer;
}

// Sorts the paragraphs by how they begin, not by their position; whatever is neither exit status
// nor examples belongs to the notes. An empty footer gives empty parts.
FooterParts SplitFooter(std::string_view footer) {
    FooterParts parts;
    for (size_t start = 0; start < footer.size();) {
        // npos is the largest size_t, so min turns "not found" into the end of the text. The same
        // holds for the other searches here and in Refilled.
        const size_t end = std::min(footer.find("\n\n", start), footer.size());
        const std::string_view paragraph = footer.substr(start, end - start);
        const size_t firstLineEnd = std::min(paragraph.find('\n'), paragraph.size());
        if (paragraph.substr(0, ExitStatusLead.size()) == ExitStatusLead) {
            parts.exitStatus = paragraph.substr(ExitStatusLead.size());
            if (parts.exitStatus.back() == '.')
                parts.exitStatus.pop_back();
        } else if (paragraph.substr(0, firstLineEnd) == "Example:" ||
                   paragraph.substr(0, firstLineEnd) == "Examples:") {
            // line stands on the line break before an example. In "Example:\n  acidcom plot" that
            // is 8, so the text starts at 8 + 1 + 2 = 11.
            for (size_t line = firstLineEnd; line < paragraph.size();) {
                const size_t lineEnd = std::min(paragraph.find('\n', line + 1), paragraph.size());
                parts.examples.emplace_back(
                    paragraph.substr(line + 1 + ExampleIndent.size(), lineEnd - line - 1 - ExampleIndent.size()));
                line = lineEnd;
            }
        } else {
            // Puts the blank line back between paragraphs, so that notes of several paragraphs
            // come out as they went in.
            parts.notes += (parts.notes.empty() ? "" : "\n\n") + std::string(paragraph);
        }
        start = end + 2;
    }
    return parts;
}

std::string UsageText(const CLI::App* app, const std::string& name) {
    // The empty filter makes CLI11 return all subcommands; without an argument it would return
    // those found on the command line.
    std::string usage = name + (app->get_subcommands({}).empty() ? "" : " COMMAND") + " [OPTIONS]";
    for (const CLI::Option* positional : app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
        usage += " " + positional->get_name(true);
    return usage;
}

std::string OptionName(const CLI::Option* option) {
    // Four blanks stand in for "-p, ", so that the long names line up. The option must have a long
    // name, as front is called on that list unchecked.
    std::string name = option->get_snames().empty() ? "    " : fmt::format("-{}, ", option->get_snames().front());
    name += "--" + option->get_lnames().front();
    // A type size of 0 marks a flag, which takes no value to name.
    if (option->get_type_size() != 0)
        name += " " + option->get_type_name();
    return name;
}

std::string LongDescription(const CLI::App* app) {
    const std::string description = app->get_description();
    const size_t summaryEnd = description.find('\n');
    // Only a subcommand has its summary cut off, and only when more text follows it; a single line
    // is returned whole.
    return app->get_parent() == nullptr || summaryEnd == std::string::npos ? description
                                                                           : description.substr(summaryEnd + 1);
}

std::vector<const CLI::App*> ListedCommands(const CLI::App* app) {
    return app->get_subcommands([](const CLI::App* c) { return !c->get_group().empty(); });
}

// The first line gets no margin but is measured as if it had one, since the caller has already
// filled those columns.
std::string Refilled(std::string_view text, size_t indent) {
    std::string out;
    const std::string margin(indent, ' ');
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (start > 0)
            out += "\n" + margin;
        if (line.empty() || line[0] == ' ') {
            out += line;
        } else {
            size_t used = 0;
            for (size_t word = 0; word < line.size();) {
                const size_t gap = std::min(line.find(' ', word), line.size());
                const std::string_view next = line.substr(word, gap - word);
                // With an indent of 16 and 60 characters used, a word of 3 still fits (16 + 60 + 1
                // + 3 = 80) and one of 4 wraps. A word too long for any line is not split and runs
                // over the width.
                if (used > 0 && indent + used + 1 + Shown(next) > LineWidth) {
                    out += "\n" + margin;
                    used = 0;
                } else if (used > 0) {
                    out += ' ';
                    ++used;
                }
                out += next;
                used += Shown(next);
                // Skips a run of blanks, so that words end up one blank apart; when only blanks
                // are left, the line is done.
                word = line.find_first_not_of(' ', gap);
                word = word == std::string_view::npos ? line.size() : word;
            }
        }
        start = end + 1;
    }
    return out;
}
