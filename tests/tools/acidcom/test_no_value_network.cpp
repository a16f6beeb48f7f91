// SPDX-License-Identifier: MIT
// A reading through a device server that gives no value: `acidcom read`
// says what is known of the connection and of the meter behind it, never
// that a device is missing. Every cause of a server has its scene in the
// companion library's table.
#include "device_server.h"
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The server of one case, kept alive while acidcom runs; url is empty when it could not be set up.
struct Served {
    std::string url;
    std::string expected; // what stderr must say after "acidcom read: no value for pH: "
    std::shared_ptr<void> keep;
};

std::string Raw(uint16_t port) { return "socket://127.0.0.1:" + std::to_string(port); }

// A simulated meter behind ser2net in Telnet (RFC 2217) mode, kept alive by
// server: its "HOST:PORT", empty when it could not be set up.
std::string BehindSer2netInTelnetMode(const SimConfig& config, std::shared_ptr<void>& server) {
    auto meter = std::make_shared<SimulatedMeter>(config);
    auto started = std::shared_ptr<DeviceServer>(new DeviceServer, [meter](DeviceServer* s) {
        StopDeviceServer(*s);
        delete s;
    });
    std::string error;
    if (!StartDeviceServer(meter->Path(), ServerMode::Rfc2217, *started, error)) {
        ADD_FAILURE() << error;
        return "";
    }
    server = started;
    return "127.0.0.1:" + std::to_string(started->port);
}

struct NetworkCase {
    const char* name;
    std::function<Served()> serve;
};

void PrintTo(const NetworkCase& c, std::ostream* out) { *out << c.name; }

const NetworkCase Cases[] = {
    {"NothingListens",
     [] {
         const std::string url = Raw(UnusedPort());
         return Served{url,
                       "COM2 is " + url +
                           " (--device): the device server refused the connection: is the server running, "
                           "and are the host and port right?",
                       nullptr};
     }},
    {"SilentMeterBehindSer2net",
     [] {
         SimConfig config;
         config.fault = SimFault::Silent;
         std::shared_ptr<void> server;
         const std::string address = BehindSer2netInTelnetMode(config, server);
         const std::string url = "rfc2217://" + address;
         return Served{address.empty() ? "" : url, "the meter behind " + url + " did not answer within 2 s", server};
     }},
};

class CliNoValueOnTheNetwork : public testing::TestWithParam<NetworkCase> {};

TEST_P(CliNoValueOnTheNetwork, SaysWhatIsKnownOfTheServerAndTheMeter) {
    const Served served = GetParam().serve();
    ASSERT_FALSE(served.url.empty()) << "the server of the case could not be set up";
    const RunResult run = RunAcidcom({"read", "--channel", "ph", "--device", served.url});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "pH          no value\n");
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("acidcom read: no value for pH: " + served.expected, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("does not exist"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Servers, CliNoValueOnTheNetwork, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A URL in the environment that cannot be read is explained by what is wrong
// with it, as --device explains the same URL, at once.
TEST(CliNoValueOnTheNetwork, MalformedUrlOfTheEnvironmentSaysWhatIsWrongWithIt) {
    const RunResult run =
        RunAcidcom({"read", "--channel", "ph"}, WithEnvironment({{"ACIDCOM_COM2", "socket://127.0.0.1"}}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "acidcom read: no value for pH: COM2 is socket://127.0.0.1 (ACIDCOM_COM2), which is no device "
                       "server's URL: port missing\n");
    const RunResult given = RunAcidcom({"read", "--channel", "ph", "--device", "socket://127.0.0.1"});
    EXPECT_NE(given.err.find("socket://127.0.0.1: port missing"), std::string::npos) << given.err;
}

} // namespace
