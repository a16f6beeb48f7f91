#include "command_line.h"
#include "device_url.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

const option DriverOptions[3] = {
    {"port", required_argument, nullptr, 'p'},
    {"library", required_argument, nullptr, 'l'},
    {"device", required_argument, nullptr, 'd'},
};

std::string DriverOptionsHelp(size_t column) {
    // Short enough to stay within 80 columns from either command's column.
    const std::pair<const char*, std::vector<const char*>> options[] = {
        {"  -p, --port N",
         {"load the driver of COM N (1 or 2), ACIDCOM1.so or", "ACIDCOM2.so: next to acidcom, else in the installed",
          "libraries, else on the dynamic linker's path", "(default: 2)"}},
        {"  -l, --library PATH",
         {"load the driver library at PATH instead; its port", "is the one its file name or its title names"}},
        {"  -d, --device PATH",
         {"point the driver's port at PATH for this run, as", "ACIDCOM_COMn does: a serial device such as",
          "/dev/ttyUSB0 or /dev/serial/by-id/..., or a device", "server: socket://HOST:PORT (raw TCP) or",
          "rfc2217://HOST:PORT (IPv6 as [ADDRESS])"}},
    };
    std::string help;
    for (const auto& [option, lines] : options) {
        std::string start = option;
        for (const char* line : lines) {
            start.resize(std::max(column, start.size() + 1), ' ');
            help += start + line + "\n";
            start.clear();
        }
    }
    return help;
}

bool TakeDriverOption(int letter, const char* value, DriverChoice& choice, std::string& error) {
    switch (letter) {
    case 'p':
        if (std::string_view(value) != "1" && std::string_view(value) != "2")
            error = "--port takes 1 or 2, not '" + std::string(value) + "'";
        else
            choice.port = value[0] - '0';
        return true;
    case 'l':
        choice.library = value;
        return true;
    case 'd':
        if (*value == '\0')
            error = "--device needs a path";
        else if (comm::DeviceUrl url{}; comm::LooksLikeDeviceUrl(value))
            if (const char* refused = comm::ParseDeviceUrl(value, url))
                error = "--device " + std::string(value) + ": " + refused;
        choice.device = value;
        return true;
    default:
        return false;
    }
}

std::vector<option> JoinOptions(std::initializer_list<std::vector<option>> tables) {
    std::vector<option> joined;
    for (const auto& table : tables)
        joined.insert(joined.end(), table.begin(), table.end());
    joined.push_back({nullptr, 0, nullptr, 0});
    return joined;
}

std::optional<OutputFormat> ParseFormat(std::string_view text) {
    if (text == "text")
        return OutputFormat::Text;
    if (text == "csv")
        return OutputFormat::Csv;
    if (text == "json")
        return OutputFormat::Json;
    return std::nullopt;
}

std::optional<std::vector<int>> ParseChannels(std::string_view text) {
    std::vector<int> channels;
    while (true) {
        const size_t comma = text.find(',');
        std::string word(text.substr(0, comma));
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        int channel;
        if (word == "ph" || word == "0")
            channel = 0;
        else if (word == "mv" || word == "1")
            channel = 1;
        else if (word == "t" || word == "2")
            channel = 2;
        else
            return std::nullopt;
        bool seen = false;
        for (int c : channels)
            seen = seen || c == channel;
        if (!seen)
            channels.push_back(channel);
        if (comma == std::string_view::npos)
            return channels;
        text.remove_prefix(comma + 1);
    }
}

std::optional<long long> ParseDurationMs(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    const std::string_view unit(end, static_cast<size_t>(text.data() + text.size() - end));
    double scale;
    if (unit.empty() || unit == "s")
        scale = 1000;
    else if (unit == "ms")
        scale = 1;
    else if (unit == "m" || unit == "min")
        scale = 60 * 1000;
    else if (unit == "h")
        scale = 3600 * 1000;
    else
        return std::nullopt;
    const double ms = std::round(value * scale);
    if (ms < 1 || ms > 1e15)
        return std::nullopt;
    return static_cast<long long>(ms);
}

std::optional<long long> ParseCount(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

int UsageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", command.c_str(), message.c_str(), command.c_str());
    return ExitUsage;
}

int Failure(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", command.c_str(), message.c_str());
    return ExitFailure;
}

int BadOption(const std::string& command) {
    std::fprintf(stderr, "Try '%s --help'.\n", command.c_str());
    return ExitUsage;
}

std::string CheckDriverChoice(const DriverChoice& choice) {
    const int named = PortOfLibraryName(choice);
    if (choice.library.empty() || choice.port == 0 || named == 0 || named == choice.port)
        return {};
    return "--port " + std::to_string(choice.port) + " contradicts " + choice.library + ", the driver of COM" +
           std::to_string(named) + ": give --port " + std::to_string(named) + " or leave --port out";
}

int LoadForCommand(const std::string& command, const DriverChoice& choice, Driver& driver) {
    std::string error;
    switch (LoadDriver(choice, driver, error)) {
    case LoadStatus::Loaded:
        return ExitOk;
    case LoadStatus::Contradicted:
        return UsageError(command, error);
    case LoadStatus::Failed:
        break;
    }
    return Failure(command, error);
}

namespace {

int OutputError = 0; // errno of the first write to stdout that failed

bool Kept(bool written) {
    if (!written && OutputError == 0)
        OutputError = errno;
    return written;
}

} // namespace

bool WriteOutput(const std::string& text) {
    return Kept(std::fputs(text.c_str(), stdout) != EOF) && Kept(std::fflush(stdout) == 0);
}

int FinishOutput(const std::string& command, int status) {
    if (Kept(std::fflush(stdout) == 0) && !std::ferror(stdout))
        return status;
    return Failure(command, std::string("cannot write the output: ") + std::strerror(OutputError ? OutputError : EIO));
}

std::string TakeChannels(const char* value, std::vector<int>& channels) {
    const auto parsed = ParseChannels(value ? value : "");
    if (!parsed)
        return "--channel takes ph, mv, t or 0, 1, 2, not '" + std::string(value ? value : "") + "'";
    channels = *parsed;
    return "";
}

std::string TakeFormat(const char* value, OutputFormat& format) {
    const auto parsed = ParseFormat(value ? value : "");
    if (!parsed)
        return "--format takes text, csv or json, not '" + std::string(value ? value : "") + "'";
    format = *parsed;
    return "";
}

std::string LeftOverArgument(int argc, char** argv) {
    return optind < argc ? "unexpected argument '" + std::string(argv[optind]) + "'" : "";
}

std::string CheckDriverCommandLine(int argc, char** argv, const DriverChoice& choice) {
    const std::string leftOver = LeftOverArgument(argc, argv);
    return leftOver.empty() ? CheckDriverChoice(choice) : leftOver;
}
