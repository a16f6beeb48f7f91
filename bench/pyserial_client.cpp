// SPDX-License-Identifier: MIT
#include "pyserial_client.h"

#include <chrono>
#include <cstdlib>

namespace {

// The number after "key": in a JSON line of the script's fixed form.
bool NumberField(const std::string& line, const char* key, double& value) {
    const std::string tag = std::string("\"") + key + "\": ";
    const std::size_t at = line.find(tag);
    if (at == std::string::npos)
        return false;
    const char* start = line.c_str() + at + tag.size();
    char* end = nullptr;
    value = std::strtod(start, &end);
    return end != start;
}

// The reply as the script printed it with json.dumps: a plain string, since
// the expected replies need no escapes.
bool ReplyIs(const std::string& line, const std::string& expected) {
    return line.find("\"reply\": \"" + expected + "\"}") != std::string::npos;
}

} // namespace

PyserialClient::PyserialClient(const std::string& python, const std::string& script, const std::string& device,
                               const std::vector<std::string>& options) {
    std::vector<std::string> argv{python, script, "--on-request"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(device);
    StartChild(argv, script_, startError_);
}

// The end of its input ends the script.
PyserialClient::~PyserialClient() { EndChild(script_, 0); }

bool PyserialClient::Run(const std::string& expected, Dialogue& dialogue, std::string& error) {
    if (!startError_.empty()) {
        error = startError_;
        return false;
    }
    // A dialogue against a silent meter waits out its 1 s limit first.
    std::string result;
    const bool read = SendLine(script_, "") && ReceiveLine(script_, result, std::chrono::seconds(10));
    if (!read || !NumberField(result, "wall_ms", dialogue.wallMs) || !NumberField(result, "cpu_ms", dialogue.cpuMs) ||
        !NumberField(result, "switches", dialogue.contextSwitches)) {
        error = "the pyserial dialogue gave no result" + (result.empty() ? std::string() : ": " + result);
        return false;
    }
    dialogue.answered = ReplyIs(result, expected);
    return true;
}
