// SPDX-License-Identifier: MIT
// The manual page written from a tool's command definitions: roff that man
// renders as the help reads, with nothing of the help lost or taken for a
// request.
#include "help_formatter.h"
#include "manual_page.h"
#include "parse_command_line.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Compares generated roff with exact expected text at three levels. RoffText gets one string per
// case and its whole result must match; the output of HelpFooter goes back through SplitFooter,
// which must return the parts it was made from; and ManualPage turns a small CLI11 program into a
// page that is searched for fragments. The fixture builds that program and its page in the
// constructor, so a test body only reads the finished page.
struct RoffCase {
    const char* name;
    const char* text;
    const char* roff;
};

void PrintTo(const RoffCase& c, std::ostream* os) { *os << c.name; }

class ManualText : public testing::TestWithParam<RoffCase> {};

TEST_P(ManualText, IsRoffThatShowsItAsItIs) { EXPECT_EQ(RoffText(GetParam().text), GetParam().roff); }

// Roff takes a '.' or a single quote at the start of a line as a request, so \& goes before it
// there, while the dots in DotInside stay bare. Indented lines go between .EX and .EE: in
// KeptAsItStands the block closes before "then", in EndsAsItStands at the end of the text. The
// literal of the degree sign is split because the C after it would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Help, ManualText,
    testing::Values(
        // A bare '-' may be set as a hyphen, which a pasted option would not match.
        RoffCase{"Options", "--port 1,2 or -p", "\\-\\-port 1,2 or \\-p\n"},
        RoffCase{"Backslash", "\\r and C:\\Labo", "\\er and C:\\eLabo\n"},
        RoffCase{"LeadingDot", ".jsonl or .json", "\\&.jsonl or .json\n"},
        RoffCase{"LeadingQuote", "'acidcom plot FILE' draws it", "\\&'acidcom plot FILE' draws it\n"},
        RoffCase{"DotInside", "a log. .meta", "a log. .meta\n"},
        RoffCase{"BeyondAscii",
                 "0.5 \xC2\xB0"
                 "C, \xE2\x82\xAC",
                 "0.5 \\[u00B0]C, \\[u20AC]\n"},
        RoffCase{"Paragraphs", "one\n\ntwo", "one\n.PP\ntwo\n"}, RoffCase{"LineBreak", "one\ntwo", "one\n.br\ntwo\n"},
        RoffCase{"KeptAsItStands", "one of:\n none    at once\n late    later\nthen",
                 "one of:\n.EX\n none    at once\n late    later\n.EE\nthen\n"},
        RoffCase{"EndsAsItStands", "Examples:\n  tool -n 1", "Examples:\n.EX\n  tool \\-n 1\n.EE\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ManualFooter, SplitsBackIntoWhatMadeIt) {
    // The notes hold a blank line of their own, so cutting at the first blank line would lose
    // "two.".
    const FooterParts parts = SplitFooter(
        HelpFooter("one.\n\ntwo.", "0 on success, 2 for a usage error", {"tool run -n 1", "tool run a.csv"}));
    EXPECT_EQ(parts.notes, "one.\n\ntwo.");
    EXPECT_EQ(parts.exitStatus, "0 on success, 2 for a usage error");
    EXPECT_EQ(parts.examples, (std::vector<std::string>{"tool run -n 1", "tool run a.csv"}));
    const FooterParts bare = SplitFooter(HelpFooter("", "0", {"tool"}));
    EXPECT_EQ(bare.notes, "");
    EXPECT_EQ(bare.examples, std::vector<std::string>{"tool"});
}

// A program of one listed command and one unlisted, each option of a kind.
class ManualOfATool : public testing::Test {
  protected:
    ManualOfATool() {
        SetUpTool(tool);
        tool.footer(HelpFooter("Notes of the tool.", "0 on success, 1 when it failed", {"tool run -n 2 a.csv"}));
        tool.add_flag("--version", flag, "show the version");
        // The page shows the second line of this description; the first is the summary, which must
        // not appear in it.
        CLI::App* run = tool.add_subcommand("run", "runs it\nRun the file, -n times.");
        run->group("Commands");
        run->footer(HelpFooter("Notes of run.", "0 when it ran", {"tool run a.csv"}));
        run->add_option("-n,--count", count, "how many times")->type_name("N");
        run->add_flag("--dry", flag, "do nothing");
        run->add_option("FILE", file, "the file");
        tool.add_subcommand("hidden", "not listed")->group("");
        // Comes last because the page is made from the definitions as they stand now. The entry
        // with a name becomes a .TP item, the one with an empty name a .PP paragraph.
        page =
            ManualPage(tool, "Run files", "9.9", {{"FILES", {{"tool.conf", "Its settings."}, {"", "A paragraph."}}}});
    }
    // The first line ends up in the synopsis, the second opens the description.
    CLI::App tool{"       tool help\nRun files for you.", "tool"};
    bool flag = false;
    int count = 0;
    std::string file;
    std::string page;
};

TEST_F(ManualOfATool, HoldsEveryPartOfTheHelpInItsSection) {
    EXPECT_EQ(page.rfind(".TH TOOL 1 \"\" \"tool 9.9\" \"User Commands\"\n.SH NAME\ntool \\- Run files\n", 0), 0u)
        << page;
    // Each fragment spans neighbouring lines and so fixes their order, but not the order of the
    // fragments in the page. The exit status gains a full stop: "0 when it ran" becomes "0 when it
    // ran.".
    for (const char* part : {
             ".SH SYNOPSIS\n.nf\n\\fBtool run\\fR [OPTIONS] FILE\n\\fBtool\\fR help\n.fi\n",
             ".SH DESCRIPTION\nRun files for you.\n.PP\nNotes of the tool.\n",
             ".SS \"tool run\"\n\\fBtool run\\fR [OPTIONS] FILE\n.PP\nRun the file, \\-n times.\n",
             ".TP\n\\fB\\-n\\fR, \\fB\\-\\-count\\fR \\fIN\\fR\nhow many times\n",
             ".TP\n\\fB\\-\\-dry\\fR\ndo nothing\n",
             ".PP\nNotes of run.\n.PP\nExit status: 0 when it ran.\n.PP\nExample:\n.EX\n  tool run a.csv\n.EE\n",
             ".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nshow this help and exit\n",
             ".TP\n\\fB\\-\\-version\\fR\nshow the version\n",
             ".SH \"EXIT STATUS\"\n0 on success, 1 when it failed.\n",
             ".SH EXAMPLES\n.EX\ntool run \\-n 2 a.csv\n.EE\n",
             ".SH \"FILES\"\n.TP\n\\fBtool.conf\\fR\nIts settings.\n.PP\nA paragraph.\n",
         })
        EXPECT_NE(page.find(part), std::string::npos) << "no\n" << part << "\nin\n" << page;
}

TEST_F(ManualOfATool, ListsOnlyTheCommandsThatTheHelpLists) {
    EXPECT_EQ(page.find("hidden"), std::string::npos) << page;
    EXPECT_EQ(page.find("runs it"), std::string::npos) << "the summary is the help's list only:\n" << page;
}

} // namespace
