// SPDX-License-Identifier: MIT
#include "manual_page.h"
#include "help_formatter.h"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>

namespace {

// The code point of the UTF-8 sequence at text[at], and its length; a byte
// that starts no sequence stands for itself.
std::pair<unsigned, size_t> CodePoint(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A stray continuation byte (0x80 to 0xBF) gets length 1, like ASCII.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of text is taken byte by byte, so the loop below never reads
    // past the end.
    if (length == 1 || at + length > text.size())
        return {lead, 1};
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2
    // 80 93 gives 2, then 0x80, then 0x2013.
    unsigned code = lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {code, length};
}

// text within a line of roff.
std::string Escaped(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const auto [code, length] = CodePoint(text, at);
        // roff reads a bare backslash as the start of an escape, and may print a bare '-' as a
        // hyphen that cannot be pasted into a shell.
        if (code == '\\')
            out += "\\e";
        else if (code == '-')
            out += "\\-";
        else if (code < 0x80)
            out += static_cast<char>(code);
        else
            out += fmt::format("\\[u{:04X}]", code);
        at += length;
    }
    return out;
}

// A line of roff text: one that would begin with '.' or '\'' is a request.
std::string TextLine(std::string_view text) {
    const std::string line = Escaped(text);
    // \& has no width but moves the control character off the start of the line: ".profile"
    // becomes "\&.profile".
    return (!line.empty() && (line[0] == '.' || line[0] == '\'') ? "\\&" : "") + line + "\n";
}

// text as roff, with paragraph as the request between its paragraphs.
std::string RoffParagraphs(std::string_view text, std::string_view paragraph) {
    std::string out;
    // The two flags describe the line before. With "a", "b" and "  c" as lines, the output is a,
    // .br, b, .EX, "  c", .EE.
    bool shownAsItStands = false;
    bool afterText = false;
    // Running up to and including text.size() gives a last empty line after a trailing newline,
    // and one for an empty text; each writes the paragraph request.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const bool asItStands = !line.empty() && line[0] == ' ';
        // The block is closed before anything else is written, the paragraph request included.
        if (shownAsItStands && !asItStands)
            out += ".EE\n";
        if (line.empty()) {
            out += fmt::format("{}\n", paragraph);
        } else if (asItStands) {
            out += shownAsItStands ? "" : ".EX\n";
            out += TextLine(line);
        } else {
            // roff would fill adjoining lines into one, so a break goes between them. None is
            // needed after a paragraph request or a block.
            out += afterText ? ".br\n" : "";
            out += TextLine(line);
        }
        shownAsItStands = asItStands;
        afterText = !line.empty() && !asItStands;
        start = end + 1;
    }
    // A text that ends within a block still has to close it.
    return out + (shownAsItStands ? ".EE\n" : "");
}

// "\fB\-p\fR, \fB\-\-port\fR \fIN\fR"
std::string OptionTag(const CLI::Option* option) {
    std::string tag;
    for (const std::string& name : option->get_snames())
        tag += fmt::format("\\fB\\-{}\\fR, ", Escaped(name));
    // All short names are listed, but only the first long one.
    tag += fmt::format("\\fB\\-\\-{}\\fR", Escaped(option->get_lnames().front()));
    // A flag has a type size but no name for its value.
    if (option->get_type_size() != 0 && !option->get_type_name().empty())
        tag += fmt::format(" \\fI{}\\fR", Escaped(option->get_type_name()));
    return tag;
}

// Positional arguments are left out. Paragraphs within a description use .IP, which keeps the
// indent of the .TP item; .PP would fall back to the margin.
std::string OptionItems(const CLI::App* app) {
    std::string out;
    for (const CLI::Option* option : app->get_options([](const CLI::Option* o) { return o->nonpositional(); }))
        out += fmt::format(".TP\n{}\n{}", OptionTag(option), RoffParagraphs(option->get_description(), ".IP"));
    return out;
}

// "\fBacidcom plot\fR [OPTIONS] LOG"
std::string UsageItem(const CLI::App* command, const std::string& name) {
    // Cuts name off the front of the usage by its length so that only the name is bold; this
    // relies on UsageText beginning with name.
    return fmt::format("\\fB{}\\fR{}\n", Escaped(name), Escaped(UsageText(command, name).substr(name.size())));
}

std::string CommandSections(const CLI::App& app) {
    std::string out;
    for (const CLI::App* command : ListedCommands(&app)) {
        const std::string name = app.get_name() + " " + command->get_name();
        // .PP ends the usage line, which roff would otherwise run together with the description.
        out += fmt::format(".SS \"{}\"\n{}.PP\n{}{}", Escaped(name), UsageItem(command, name),
                           RoffText(LongDescription(command)), OptionItems(command));
        if (!command->get_footer().empty())
            out += ".PP\n" + RoffText(command->get_footer());
    }
    return out;
}

} // namespace

std::string RoffText(std::string_view text) { return RoffParagraphs(text, ".PP"); }

std::string ManualPage(const CLI::App& app, std::string_view summary, std::string_view version,
                       const std::vector<ManualSection>& sections) {
    std::string title = app.get_name();
    std::transform(title.begin(), title.end(), title.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    // The empty third field of .TH is the date.
    std::string page = fmt::format(".TH {} 1 \"\" \"{} {}\" \"User Commands\"\n.SH NAME\n{} \\- {}\n", title,
                                   app.get_name(), Escaped(version), app.get_name(), Escaped(summary));

    // The program's description begins with the other forms of its usage.
    std::string description = LongDescription(&app);
    // .nf turns filling off, so each usage keeps a line of its own until .fi.
    page += ".SH SYNOPSIS\n.nf\n";
    for (const CLI::App* command : ListedCommands(&app))
        page += UsageItem(command, app.get_name() + " " + command->get_name());
    // Takes the leading lines that begin with a blank off description, one per round; what remains
    // becomes DESCRIPTION.
    while (!description.empty() && description[0] == ' ') {
        const size_t end = std::min(description.find('\n'), description.size());
        const size_t start = description.find_first_not_of(' ');
        const std::string form = description.substr(start, end - start);
        // rfind from position 0 tests for a prefix. "acidcom --version" gets its first word in
        // bold; a line that starts otherwise is written as plain text.
        page += form.rfind(app.get_name() + " ", 0) == 0
                    ? fmt::format("\\fB{}\\fR{}\n", app.get_name(), Escaped(form.substr(app.get_name().size())))
                    : TextLine(form);
        description.erase(0, std::min(end + 1, description.size()));
    }
    page += ".fi\n";

    const FooterParts footer = SplitFooter(app.get_footer());
    page += ".SH DESCRIPTION\n" + RoffText(description);
    // Parts of the footer that are empty leave no paragraph or heading behind.
    if (!footer.notes.empty())
        page += ".PP\n" + RoffText(footer.notes);
    page += ".SH COMMANDS\n" + CommandSections(app);
    page += ".SH OPTIONS\n" + OptionItems(&app);
    // The closing period is added here, so exitStatus is expected without one.
    if (!footer.exitStatus.empty())
        page += ".SH \"EXIT STATUS\"\n" + RoffText(footer.exitStatus + ".");
    if (!footer.examples.empty()) {
        page += ".SH EXAMPLES\n.EX\n";
        for (const std::string& example : footer.examples)
            page += TextLine(example);
        page += ".EE\n";
    }
    for (const ManualSection& section : sections) {
        page += fmt::format(".SH \"{}\"\n", Escaped(section.title));
        // The first character of term decides: "" makes a plain paragraph, so term must not be
        // null.
        for (const ManualEntry& entry : section.entries)
            page += *entry.term
                        ? fmt::format(".TP\n\\fB{}\\fR\n{}", Escaped(entry.term), RoffParagraphs(entry.text, ".IP"))
                        : ".PP\n" + RoffText(entry.text);
    }
    return page;
}
