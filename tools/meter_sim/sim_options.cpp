// SPDX-License-Identifier: MIT
#include "sim_options.h"

#include "listen_address.h"
#include "option_checks.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>

namespace {

// Registers the simulator's command-line options on a CLI11 app, each bound to a field of one
// SimConfig. Defaults formatted into the help are the values those fields hold when AddSimOptions
// runs, and parsing later writes through the same references, so config must be filled in before
// the call and outlive the parse. Checks test the typed text and leave it alone; transforms
// rewrite it before conversion, turning names into enum numbers, times into seconds and escapes
// into bytes.
struct FaultName {
    const char* name;
    SimFault fault;
    const char* gloss;
};

// Both the --fault help and the mapping from name to number are built from this table, so a new
// row extends both. The words "(the default)" are fixed text and do not follow config.fault.
const FaultName FaultNames[] = {
    {"none", SimFault::None, "answer every query at once (the default)"},
    {"silent", SimFault::Silent, "read the queries, never answer"},
    {"late", SimFault::Late, "answer each query after --late-ms"},
    {"no-cr", SimFault::NoCr, "leave the CR off the end of each reply"},
    {"trickle", SimFault::Trickle, "send each reply one byte every --trickle-ms"},
    {"noise", SimFault::Noise, "mix control and high bytes into replies"},
    {"echo", SimFault::Echo, "echo each query line before its reply"},
    {"overlong", SimFault::Overlong, "make each reply longer than the driver keeps"},
    {"stale", SimFault::Stale, "send a stray line after each reply"},
    {"hangup", SimFault::HangUp, "hang up on query number --hangup-after + 1"},
    {"flood", SimFault::Flood, "send random bytes without end, never a CR"},
};

// Values the replies cannot show are refused: the simulator would have to clip them.
CLI::Validator Shows(ShownRange range) {
    // CLI11 takes an empty string as acceptance and any other as the error to show. The range is
    // captured by copy, since the validator outlives this call.
    return CLI::Validator(
        [range](std::string& value) {
            double number = 0;
            // from_chars accepts a minus sign but no plus, so a leading plus is stepped over: +7.5
            // is read from the 7.
            std::from_chars(value.data() + (value[0] == '+'), value.data() + value.size(), number);
            if (number >= range.low && number <= range.high)
                return std::string();
            return fmt::format("{} is out of range: the meter shows {} to {}", value, range.low, range.high);
        },
        "");
}

// Checks run in the order added and the first failure ends them, so Shows parses only text that
// DecimalNumber has passed.
void AddValue(CLI::App& app, const char* name, double& value, ShownRange range, const char* what) {
    app.add_option(name, value, fmt::format("{}, {} to {} ({})", what, range.low, range.high, value))
        ->type_name("X")
        ->check(DecimalNumber())
        ->check(Shows(range));
}

void AddCount(CLI::App& app, const char* name, int& value, const char* what) {
    app.add_option(name, value, fmt::format("{} ({})", what, value))->type_name("N")->check(WholeNumber(0));
}

std::string FaultList() {
    std::string list = "misbehave as a faulty line does; NAME is one of:";
    for (const FaultName& entry : FaultNames)
        list += fmt::format("\n {:<9} {}", entry.name, entry.gloss);
    return list;
}

// Setting bit 0x20 turns capitals into small letters and leaves 0 to 9 as they are: B (0x42)
// becomes b (0x62), found at index 11, its value. A character not found gives -1.
int HexDigit(char c) {
    const size_t digit = std::string_view("0123456789abcdef").find(static_cast<char>(c | 0x20));
    return digit == std::string_view::npos ? -1 : static_cast<int>(digit);
}

// Replaces the escapes \r, \n, \t, \\ and \xHH by the bytes they stand for.
bool Unescape(std::string& text) {
    // Collected apart from text, so that a bad escape returns false with text as it was.
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // Steps onto the character after the backslash. A backslash at the very end gives a zero
        // byte, which matches no escape, so the text is refused.
        const char escape = ++i < text.size() ? text[i] : '\0';
        const size_t simple = std::string_view("rnt\\").find(escape);
        if (escape != '\0' && simple != std::string_view::npos) {
            // The two strings run in parallel: n is at index 1 of the letters, and index 1 here is
            // the line feed.
            bytes += "\r\n\t\\"[simple];
            continue;
        }
        // Each position is checked against the size before it is read. A bad or absent first digit
        // leaves low at -1 as well, so the one test of low covers both digits.
        const int high = escape == 'x' && i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = high >= 0 && i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (low < 0)
            return false;
        // For \x41 this appends 4 * 16 + 1 = 65, the letter A. Since i is still on the x, the step
        // of 2 puts it on the last digit and the loop's own step goes past.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    text = bytes;
    return true;
}

// HOST:PORT, with the reason when it is not.
CLI::Validator ListenAddress() {
    return CLI::Validator(
        [](std::string& value) {
            std::string host;
            uint16_t port = 0;
            const std::string wrong = SplitListenAddress(value, host, port);
            return wrong.empty() ? wrong : fmt::format("'{}': {}", value, wrong);
        },
        "");
}

// A positive number of the unit.
void AddAmount(CLI::App& app, const char* name, double& value, const char* what) {
    // std::stod throws on text that is no number, so DecimalNumber has to come before the test
    // against 0.
    app.add_option(name, value, fmt::format("{} ({})", what, value))
        ->type_name("X")
        ->check(DecimalNumber())
        ->check(Takes("a number above 0", [](std::string& text) { return std::stod(text) > 0; }));
}

void AddTitrationOptions(CLI::App& app, SimConfig& config) {
    app.add_option("--settle", config.settleSeconds,
                   "let each reading approach its value exponentially with the time constant TAU (a TIME such as "
                   "1s or 500ms; a bare number is seconds), from pH 7.00 and 0 mV at the start and after each change, "
                   "as an electrode settles (0: at once)")
        ->type_name("TAU")
        ->transform(Takes("a time such as 2, 0.5s or 500ms, or 0", [](std::string& text) {
            // A plain 0 is accepted without asking ParseDurationMs. Other times go through whole
            // milliseconds to the seconds that config holds: 500ms gives 500, written back as
            // 0.500000.
            const std::optional<long long> ms = text == "0" ? 0 : ParseDurationMs(text);
            if (ms)
                text = std::to_string(static_cast<double>(*ms) / 1000);
            return ms.has_value();
        }));
    app.add_option("--noise", config.noisePh,
                   "add electrode noise: each reading off by a normal deviate of SIGMA pH (and its mV), from a fixed "
                   "seed")
        ->type_name("SIGMA")
        ->check(DecimalNumber())
        ->check(Takes("a number of pH, 0 or more", [](std::string& text) { return std::stod(text) >= 0; }));
    app.add_option("--ph-drift", config.driftPhPerMin,
                   "let the electrode drift by RATE pH per minute from the start (and its mV with it)")
        ->type_name("RATE")
        ->check(DecimalNumber());
    // Kept so that --titrant can name it below. The kind is rewritten to its enum number, the form
    // in which CLI11 reads an enum.
    CLI::Option* model =
        app.add_option("--titration", config.titration,
                       "titrate: the pH is that of the sample after the volume of titrant that the FIFO of "
                       "--titrant gives; KIND is strong-acid (such as HCl) or weak-acid (of the pKa values given), "
                       "titrated with sodium hydroxide, or strong-base (sodium hydroxide) or weak-base (the sodium "
                       "salt of that acid: sodium carbonate for pKa 6.35,10.33), titrated with hydrochloric acid")
            ->type_name("KIND")
            ->transform(OneOf({{"strong-acid", std::to_string(static_cast<int>(SimTitration::StrongAcid))},
                               {"weak-acid", std::to_string(static_cast<int>(SimTitration::WeakAcid))},
                               {"strong-base", std::to_string(static_cast<int>(SimTitration::StrongBase))},
                               {"weak-base", std::to_string(static_cast<int>(SimTitration::WeakBase))}}));
    app.add_option("--titrant", config.titrantFifo,
                   "read the volume of titrant added from the FIFO at PATH (made when missing): each line written to "
                   "it is the total added so far, in mL, such as 'echo 12.5 > PATH'")
        ->type_name("PATH")
        ->needs(model);
    // The two options require each other. This half looks --titrant up by name, which CLI11
    // refuses for an option not yet added, so it must follow the add_option above.
    model->needs("--titrant");
    // The delimiter splits the list before the check, so 6.35,10.33 is tested as two numbers.
    app.add_option("--pka", config.model.pka,
                   "the weak acid's pKa, one per proton, separated by commas (4.76, acetic acid; 1.92,6.23 maleic "
                   "acid; 2.15,7.20,12.35 phosphoric acid)")
        ->type_name("LIST")
        ->delimiter(',')
        ->check(DecimalNumber());
    AddAmount(app, "--sample-molar", config.model.sampleMolar,
              "the acid's (or base's) concentration in the sample, mol/L");
    AddAmount(app, "--sample-ml", config.model.sampleMl, "the sample's volume, mL");
    AddAmount(app, "--titrant-molar", config.model.titrantMolar,
              "the titrant's concentration (sodium hydroxide or hydrochloric acid), mol/L");
}

} // namespace

void AddSimOptions(CLI::App& app, SimConfig& config) {
    AddValue(app, "--ph", config.ph, PhRange, "pH to report");
    AddValue(app, "--mv", config.mv, MvRange, "electrode potential in mV");
    AddValue(app, "--celsius", config.celsius, CelsiusRange, "temperature in degrees Celsius");
    app.add_flag("--drift", config.drift, "let the values wander slowly around those given");
    // OneOf gets each name with its enum number as text, which CLI11 then converts into
    // config.fault.
    std::vector<std::pair<std::string, std::string>> faults;
    for (const FaultName& entry : FaultNames)
        faults.emplace_back(entry.name, std::to_string(static_cast<int>(entry.fault)));
    app.add_option("--fault", config.fault, FaultList())->type_name("NAME")->transform(OneOf(faults));
    AddCount(app, "--late-ms", config.lateMs, "delay of the late fault, in ms");
    AddCount(app, "--trickle-ms", config.trickleMs, "gap between the bytes of the trickle fault, in ms");
    AddCount(app, "--hangup-after", config.hangupAfter, "queries answered before the hangup fault hangs up");
    AddCount(app, "--flood-seed", config.floodSeed, "seed of the random bytes of the flood fault");
    app.add_flag("--paced", config.paced, "send at the speed of a 9600 baud line");
    // A transform, so config.reply receives the bytes themselves and not the escapes as typed.
    app.add_option("--reply", config.reply,
                   "send TEXT in place of every reply; in TEXT the escapes \\r, \\n, \\t, \\\\ and \\xHH stand for "
                   "their bytes")
        ->type_name("TEXT")
        ->transform(Takes("a text whose escapes are \\r, \\n, \\t, \\\\ or \\xHH", Unescape));
    app.add_option("--link", config.linkPath,
                   "keep a symbolic link to the device at PATH while running; a link that another running simulator "
                   "serves is refused")
        ->type_name("PATH");
    app.add_option("--listen", config.listenAddress,
                   "serve the meter over raw TCP too, one client at a time, at ADDR: HOST:PORT, or [ADDRESS]:PORT "
                   "for IPv6, port 0 for a free one; prints the socket:// URL to point a driver at")
        ->type_name("ADDR")
        ->check(ListenAddress());
    AddTitrationOptions(app, config);
}
