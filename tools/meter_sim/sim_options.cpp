// Parsing of the meter simulator's options into a SimConfig.
#include "sim_options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

enum Option {
    OptionPh = 256,
    OptionMv,
    OptionCelsius,
    OptionDrift,
    OptionFault,
    OptionLateMs,
    OptionTrickleMs,
    OptionHangupAfter,
    OptionFloodSeed,
    OptionPaced,
    OptionReply,
    OptionLink,
    OptionHelp = 'h',
};

const option Options[] = {
    {"ph", required_argument, nullptr, OptionPh},
    {"mv", required_argument, nullptr, OptionMv},
    {"celsius", required_argument, nullptr, OptionCelsius},
    {"drift", no_argument, nullptr, OptionDrift},
    {"fault", required_argument, nullptr, OptionFault},
    {"late-ms", required_argument, nullptr, OptionLateMs},
    {"trickle-ms", required_argument, nullptr, OptionTrickleMs},
    {"hangup-after", required_argument, nullptr, OptionHangupAfter},
    {"flood-seed", required_argument, nullptr, OptionFloodSeed},
    {"paced", no_argument, nullptr, OptionPaced},
    {"reply", required_argument, nullptr, OptionReply},
    {"link", required_argument, nullptr, OptionLink},
    {"help", no_argument, nullptr, OptionHelp},
    {nullptr, 0, nullptr, 0},
};

struct FaultName {
    const char* name;
    SimFault fault;
    const char* gloss;
};

const FaultName FaultNames[] = {
    {"none", SimFault::None, "answer every query at once (the default)"},
    {"silent", SimFault::Silent, "read the queries, never answer"},
    {"late", SimFault::Late, "answer each query after --late-ms"},
    {"no-cr", SimFault::NoCr, "leave the CR off the end of each reply"},
    {"trickle", SimFault::Trickle, "send each reply one byte every --trickle-ms"},
    {"noise", SimFault::Noise, "mix control bytes and bytes 128-255 into replies"},
    {"echo", SimFault::Echo, "echo each query line before its reply"},
    {"overlong", SimFault::Overlong, "add text past the 10 characters the driver keeps"},
    {"stale", SimFault::Stale, "send a stray line after each reply"},
    {"hangup", SimFault::HangUp, "hang up on query number --hangup-after + 1"},
    {"flood", SimFault::Flood, "send random bytes without end, never a CR"},
};

std::string OptionName(int value) {
    for (const option& entry : Options)
        if (entry.name && entry.val == value)
            return std::string("--") + entry.name;
    return std::string("-") + static_cast<char>(value);
}

std::string FaultList() {
    std::string list;
    for (const FaultName& entry : FaultNames)
        list += (list.empty() ? "" : ", ") + std::string(entry.name);
    return list;
}

// A whole text in the form "-12.5", with a point whatever the locale.
bool ReadNumber(std::string_view text, double& value) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

// The values that the replies can show; the simulator would have to clip others.
struct ValueRange {
    int option;
    ShownRange shown;
    const char* text;
};

constexpr ValueRange Ranges[] = {
    {OptionPh, PhRange, "-9.99 to 99.99"},
    {OptionMv, MvRange, "-999 to 9999"},
    {OptionCelsius, CelsiusRange, "-9 to 99"},
};

const ValueRange& RangeOf(int option) {
    for (const ValueRange& range : Ranges)
        if (range.option == option)
            return range;
    return Ranges[0];
}

// A number in the range of the option, or a message saying why not.
std::string ReadValue(int option, const char* text, double& value) {
    const std::string name = OptionName(option);
    double read = 0;
    if (!ReadNumber(text, read))
        return name + ": '" + text + "' is not a number";
    const ValueRange& range = RangeOf(option);
    if (read < range.shown.low || read > range.shown.high)
        return name + ": " + text + " is out of range: the meter shows " + range.text;
    value = read;
    return {};
}

bool ReadCount(std::string_view text, int& value) {
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() && !text.empty() && value >= 0;
}

bool ReadFault(std::string_view text, SimFault& fault) {
    for (const FaultName& entry : FaultNames)
        if (text == entry.name) {
            fault = entry.fault;
            return true;
        }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Replaces the escapes \r, \n, \t, \\ and \xHH by the bytes they stand for.
bool Unescape(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case 'r':
            bytes += '\r';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case '\\':
            bytes += '\\';
            break;
        case 'x': {
            const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string Quoted(const char* text) { return std::string("'") + text + "'"; }

} // namespace

SimOptionsResult ParseSimOptions(int argc, char* argv[], SimConfig& config, std::string& error) {
    optind = 0; // glibc starts afresh, whatever an earlier parse left behind
    opterr = 0;
    for (;;) {
        const int choice = getopt_long(argc, argv, ":h", Options, nullptr);
        if (choice == -1)
            break;
        const std::string name = OptionName(choice);
        bool valid = true;
        switch (choice) {
        case OptionPh:
        case OptionMv:
        case OptionCelsius:
            error = ReadValue(choice, optarg,
                              choice == OptionPh   ? config.ph
                              : choice == OptionMv ? config.mv
                                                   : config.celsius);
            if (!error.empty())
                return SimOptionsResult::Usage;
            break;
        case OptionDrift:
            config.drift = true;
            break;
        case OptionFault:
            if (!ReadFault(optarg, config.fault)) {
                error = name + ": unknown fault " + Quoted(optarg) + " (one of " + FaultList() + ")";
                return SimOptionsResult::Usage;
            }
            break;
        case OptionLateMs:
            valid = ReadCount(optarg, config.lateMs);
            break;
        case OptionTrickleMs:
            valid = ReadCount(optarg, config.trickleMs);
            break;
        case OptionHangupAfter:
            valid = ReadCount(optarg, config.hangupAfter);
            break;
        case OptionFloodSeed:
            valid = ReadCount(optarg, config.floodSeed);
            break;
        case OptionPaced:
            config.paced = true;
            break;
        case OptionReply:
            if (!Unescape(optarg, config.reply)) {
                error = name + ": bad escape in " + Quoted(optarg) + " (\\r, \\n, \\t, \\\\ or \\xHH)";
                return SimOptionsResult::Usage;
            }
            break;
        case OptionLink:
            config.linkPath = optarg;
            break;
        case OptionHelp:
            return SimOptionsResult::Help;
        case ':':
            error = "option " + OptionName(optopt) + " needs a value";
            return SimOptionsResult::Usage;
        default:
            // An option that takes no value but was given one keeps its code in optopt.
            if (optopt >= OptionPh)
                error = "option " + OptionName(optopt) + " takes no value";
            else
                error = "unrecognized option " + Quoted(optopt ? OptionName(optopt).c_str() : argv[optind - 1]);
            return SimOptionsResult::Usage;
        }
        if (!valid) {
            error = name + ": " + Quoted(optarg) + " is not a whole number of 0 or more";
            return SimOptionsResult::Usage;
        }
    }
    if (optind < argc) {
        error = "unexpected argument " + Quoted(argv[optind]);
        return SimOptionsResult::Usage;
    }
    return SimOptionsResult::Run;
}

std::string SimOptionsHelp() {
    const SimConfig defaults;
    char values[320];
    std::snprintf(values, sizeof values,
                  "  --ph X            pH to report, %s (%g)\n"
                  "  --mv X            electrode potential in mV, %s (%g)\n"
                  "  --celsius X       temperature in degrees Celsius, %s (%g)\n",
                  RangeOf(OptionPh).text, defaults.ph, RangeOf(OptionMv).text, defaults.mv, RangeOf(OptionCelsius).text,
                  defaults.celsius);
    std::string faults;
    for (const FaultName& entry : FaultNames) {
        char line[128];
        std::snprintf(line, sizeof line, "                      %-9s %s\n", entry.name, entry.gloss);
        faults += line;
    }
    char timings[400];
    std::snprintf(timings, sizeof timings,
                  "  --late-ms N       delay of the late fault, in ms (%d)\n"
                  "  --trickle-ms N    gap between the bytes of the trickle fault, in ms (%d)\n"
                  "  --hangup-after N  queries answered before the hangup fault hangs up (%d)\n"
                  "  --flood-seed N    seed of the random bytes of the flood fault (%d)\n",
                  defaults.lateMs, defaults.trickleMs, defaults.hangupAfter, defaults.floodSeed);
    return std::string(values) +
           "                    (what the meter's replies can show; others are refused)\n"
           "  --drift           let the values wander slowly around those given\n"
           "  --fault NAME      misbehave as a faulty line does; NAME is one of\n" +
           faults + timings +
           "  --paced           send at the speed of a 9600 baud line\n"
           "  --reply TEXT      send TEXT in place of every reply; in TEXT the escapes\n"
           "                    \\r, \\n, \\t, \\\\ and \\xHH stand for their bytes\n"
           "  --link PATH       keep a symbolic link to the device at PATH while running\n"
           "  -h, --help        show this help\n";
}
