// One table of scenes for every front end: what the companion library says
// of a reading (its value and status) and, when it gave none, why (the cause
// and its facts). A meter on a pseudo-terminal with its fault modes, devices
// that are not a meter, device servers: ser2net and scripted peers.
#include "device_server.h"
#include "libacidcom.h"
#include "meter_sim.h"
#include "other_holder.h"
#include "scripted_resolver.h"
#include "simulated_meter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int Port = 3; // a port of its own: nothing else in the process reads it
constexpr double NoValue = -777.0;

// The device of a scene and what keeps it as the scene needs it.
struct Scene {
    std::string device;
    std::shared_ptr<void> keep;
    long holder = 0; // a process that holds the device
};

// What the diagnosis is given.
enum class Look {
    AfterNoValue,   // the reading, when it gave no value
    AfterReading,   // the reading, whatever it gave
    WithoutReading, // NULL: the meter is asked
};

struct CauseCase {
    const char* name;
    std::function<Scene()> set;
    int channel;
    double value;
    acidcom_status status;
    acidcom_cause cause; // looked for when the reading gave no value, or when the case says how it is looked at
    const char* reply;   // the reply that decided, when the cause has one
    int readingsBefore = 0; // readings of the scene before the one the table looks at
    Look look = Look::AfterNoValue;
};

std::shared_ptr<MeterSim> Meter(const SimConfig& config) {
    std::string error;
    MeterSim* sim = StartMeterSim(config, &error);
    EXPECT_NE(sim, nullptr) << error;
    return std::shared_ptr<MeterSim>(sim, [](MeterSim* s) {
        if (s)
            StopMeterSim(s);
    });
}

Scene OnPty(const SimConfig& config) {
    auto meter = Meter(config);
    return Scene{meter ? SimDevicePath(meter.get()) : "", meter};
}

// The meter's device, held by another process for the scene as asked.
Scene HeldByAnother(HoldBy how) {
    Scene scene = OnPty({});
    auto holder = std::make_shared<OtherHolder>(scene.device, how);
    EXPECT_EQ(holder->Error(), "");
    return Scene{scene.device,
                 std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(scene.keep, holder),
                 static_cast<long>(holder->Pid())};
}

// The meter behind ser2net, reached by the URL of the given mode.
Scene BehindSer2net(const SimConfig& config, ServerMode served, const char* scheme) {
    auto meter = Meter(config);
    auto server = std::shared_ptr<DeviceServer>(new DeviceServer, [meter](DeviceServer* s) {
        StopDeviceServer(*s);
        delete s;
    });
    std::string error;
    if (!meter || !StartDeviceServer(SimDevicePath(meter.get()), served, *server, error)) {
        ADD_FAILURE() << error;
        return Scene{};
    }
    return Scene{std::string(scheme) + "://127.0.0.1:" + std::to_string(server->port), server};
}

Scene Peer(PeerBehaviour behaviour) {
    auto peer = std::make_shared<ScriptedPeer>(behaviour, "pH  7.02\r");
    return Scene{peer->Listening() ? "socket://127.0.0.1:" + std::to_string(peer->Port()) : "", peer};
}

// A device server whose name server answers after the reading has given up.
Scene BehindASlowNameServer(const std::string& name) {
    ScriptName(name, {"127.0.0.1"}, 1500);
    auto peer = std::make_shared<ScriptedPeer>(PeerBehaviour::Reply, "pH  7.02\r");
    return Scene{peer->Listening() ? "socket://" + name + ":" + std::to_string(peer->Port()) : "", peer};
}

Scene Path(const std::string& path) { return Scene{path, nullptr}; }

std::string TempPath(const char* name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/acidcom-causes-" + std::to_string(getpid()) + name;
}

Scene DanglingLink() {
    const std::string link = TempPath("-link");
    unlink(link.c_str());
    EXPECT_EQ(symlink("/dev/ttyUSB-gone", link.c_str()), 0);
    return Scene{link, std::shared_ptr<void>(nullptr, [link](void*) { unlink(link.c_str()); })};
}

const CauseCase Cases[] = {
    {"PromptMeter", [] { return OnPty({}); }, 1, -123, ACIDCOM_VALUE, {}, nullptr},
    {"MeterWithoutCr", [] { return OnPty(WithFault(SimFault::NoCr)); }, 0, 7.02, ACIDCOM_VALUE_UNENDED, {}, nullptr},
    // Still coming in at the limit: 7 of 7.02 is no reading, and the whole reply takes longer than the limit.
    {"TricklingMeter",
     [] {
         SimConfig config = WithFault(SimFault::Trickle);
         config.trickleMs = 150;
         return OnPty(config);
     },
     0, NoValue, ACIDCOM_CUT_OFF, ACIDCOM_CAUSE_LATE, nullptr},
    {"SilentMeter", [] { return OnPty(WithFault(SimFault::Silent)); }, 0, NoValue, ACIDCOM_NO_REPLY,
     ACIDCOM_CAUSE_SILENT, nullptr},
    {"LateMeter", [] { return OnPty(WithFault(SimFault::Late)); }, 0, NoValue, ACIDCOM_NO_REPLY, ACIDCOM_CAUSE_LATE,
     "pH  7.02\r"},
    {"ReplyWithoutNumber", [] { return OnPty(WithReply("pH  ERR\r")); }, 0, NoValue, ACIDCOM_NOT_A_NUMBER,
     ACIDCOM_CAUSE_NOT_A_VALUE, "pH  ERR\r"},
    {"EchoingLine", [] { return OnPty(WithFault(SimFault::Echo)); }, 2, NoValue, ACIDCOM_NOT_A_NUMBER,
     ACIDCOM_CAUSE_NOT_A_VALUE, "?RD t\r"},
    {"HeldByAnotherProgram", [] { return HeldByAnother(HoldBy::Lock); }, 0, NoValue, ACIDCOM_BUSY,
     ACIDCOM_CAUSE_BUSY, nullptr},
    {"OpenInAnotherProgramWithoutALock", [] { return HeldByAnother(HoldBy::OpenDescriptor); }, 0, NoValue,
     ACIDCOM_BUSY, ACIDCOM_CAUSE_BUSY, nullptr},
    {"NamedByTheLockFileOfAnotherProgram", [] { return HeldByAnother(HoldBy::LockFile); }, 1, NoValue, ACIDCOM_BUSY,
     ACIDCOM_CAUSE_BUSY, nullptr},
    {"StaleLockFile", [] { return HeldByAnother(HoldBy::StaleLockFile); }, 2, 25, ACIDCOM_VALUE, {}, nullptr},
    {"MissingDevice", [] { return Path("/dev/ttyUSB-none"); }, 0, NoValue, ACIDCOM_NO_DEVICE, ACIDCOM_CAUSE_MISSING,
     nullptr},
    {"LinkToAnUnpluggedAdapter", DanglingLink, 0, NoValue, ACIDCOM_NO_DEVICE, ACIDCOM_CAUSE_DANGLING_LINK, nullptr},
    {"NotASerialDevice", [] { return Path("/dev/null"); }, 0, NoValue, ACIDCOM_NOT_SERIAL, ACIDCOM_CAUSE_NOT_SERIAL,
     nullptr},
    {"NothingListens", [] { return Path("socket://127.0.0.1:" + std::to_string(UnusedPort())); }, 0, NoValue,
     ACIDCOM_SERVER_REFUSED, ACIDCOM_CAUSE_SERVER_REFUSED, nullptr},
    {"ServerTakesNoConnection",
     [] {
         auto full = std::make_shared<FullListener>();
         return Scene{full->Ready() ? "socket://127.0.0.1:" + std::to_string(full->Port()) : "", full};
     },
     0, NoValue, ACIDCOM_SERVER_UNREACHABLE, ACIDCOM_CAUSE_SERVER_TIMED_OUT, nullptr},
    {"ServerClosesMidReply", [] { return Peer(PeerBehaviour::CloseMidway); }, 0, NoValue, ACIDCOM_LINE_DOWN,
     ACIDCOM_CAUSE_LINE_DOWN, nullptr},
    {"MalformedUrl", [] { return Path("socket://127.0.0.1"); }, 0, NoValue, ACIDCOM_BAD_NAME, ACIDCOM_CAUSE_BAD_NAME,
     nullptr},
    {"TelnetServerReachedRaw", [] { return BehindSer2net({}, ServerMode::Rfc2217, "socket"); }, 1, NoValue,
     ACIDCOM_SERVER_TELNET, ACIDCOM_CAUSE_SERVER_TELNET, nullptr},
    {"MeterBehindRfc2217",
     [] { return BehindSer2net({}, ServerMode::Rfc2217, "rfc2217"); },
     2,
     25,
     ACIDCOM_VALUE,
     {},
     nullptr},
    {"SlowNameServer", [] { return BehindASlowNameServer("slow-name-server.test"); }, 0, NoValue,
     ACIDCOM_SERVER_UNREACHABLE, ACIDCOM_CAUSE_NAME_LOOKUP_SLOW, nullptr},
    {"SilentMeterBehindSer2net", [] { return BehindSer2net(WithFault(SimFault::Silent), ServerMode::Raw, "socket"); },
     0, NoValue, ACIDCOM_NO_REPLY, ACIDCOM_CAUSE_SILENT, nullptr},
    {"HealthyMeterLookedAtWithoutAReading", [] { return OnPty({}); }, 0, 7.02, ACIDCOM_VALUE, ACIDCOM_CAUSE_FINE,
     "pH  7.02\r", 0, Look::WithoutReading},
    {"HealthyMeterLookedAtAfterItsValue", [] { return OnPty({}); }, 2, 25, ACIDCOM_VALUE, ACIDCOM_CAUSE_FINE,
     "t = 25 C\r", 0, Look::AfterReading},
    // Nothing is asked of a channel that the meter does not have: the silent meter would take seconds.
    {"ChannelThatIsNone", [] { return OnPty(WithFault(SimFault::Silent)); }, 3, NoValue, ACIDCOM_BAD_CHANNEL,
     ACIDCOM_CAUSE_BAD_CHANNEL, nullptr},
    // The reading after a timeout drops the late reply to the first query, and its own comes late as well.
    {"LateReplyDropped", [] { return OnPty(WithFault(SimFault::Late)); }, 0, NoValue, ACIDCOM_LATE_DROPPED,
     ACIDCOM_CAUSE_LATE, "pH  7.02\r", 1},
    {"Rfc2217AtARawPort", [] { return BehindSer2net({}, ServerMode::Raw, "rfc2217"); }, 0, NoValue,
     ACIDCOM_NO_REPLY, ACIDCOM_CAUSE_SERVER_RAW, nullptr},
    {"UnknownHost", [] { return Path("socket://no-such-host.invalid:4001"); }, 0, NoValue, ACIDCOM_SERVER_REFUSED,
     ACIDCOM_CAUSE_UNKNOWN_HOST, nullptr},
};

void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }

class Causes : public testing::TestWithParam<CauseCase> {
  protected:
    void TearDown() override { acidcom_set_device(Port, nullptr); }
};

TEST_P(Causes, ReadingAndDiagnosisSayWhatHappened) {
    const CauseCase& c = GetParam();
    const Scene scene = c.set();
    ASSERT_FALSE(scene.device.empty()) << "the scene could not be set up";
    ASSERT_EQ(acidcom_set_device(Port, scene.device.c_str()), 0);
    acidcom_reading reading{};
    for (int i = 0; i < c.readingsBefore; ++i)
        acidcom_read(Port, c.channel, &reading);
    EXPECT_EQ(acidcom_read(Port, c.channel, &reading), c.status) << acidcom_status_name(reading.status);
    EXPECT_EQ(reading.status, c.status);
    EXPECT_EQ(reading.value, c.value);
    if (scene.holder != 0) {
        EXPECT_EQ(reading.holder, scene.holder);
    }
    if (c.value != NoValue && c.look == Look::AfterNoValue)
        return;
    acidcom_diagnosis diagnosis{};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(acidcom_diagnose(Port, c.channel, c.look == Look::WithoutReading ? nullptr : &reading, &diagnosis), 0);
    if (c.cause == ACIDCOM_CAUSE_BAD_CHANNEL) {
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300)) << "it looked";
    }
    EXPECT_EQ(diagnosis.cause, c.cause) << acidcom_cause_name(diagnosis.cause) << ": " << diagnosis.reason;
    EXPECT_EQ(diagnosis.port, Port);
    EXPECT_EQ(std::string(diagnosis.device), scene.device);
    EXPECT_NE(std::string(diagnosis.reason).find(scene.device), std::string::npos) << diagnosis.reason;
    if (c.reply) {
        EXPECT_EQ(std::string(diagnosis.reply), c.reply);
    }
    if (scene.holder != 0) {
        ASSERT_EQ(diagnosis.holder_count, 1);
        EXPECT_EQ(diagnosis.holders[0], scene.holder);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Causes, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The look after a reading that ran out of time takes the late reply: the
// next reading owes it nothing and gives the meter's value.
TEST(CompanionLibrary, ReadingAfterTheLookAtALateMeterGivesItsValue) {
    auto meter = Meter(WithFault(SimFault::Late));
    ASSERT_TRUE(meter);
    ASSERT_EQ(acidcom_set_device(Port, SimDevicePath(meter.get()).c_str()), 0);
    acidcom_reading reading{};
    ASSERT_EQ(acidcom_read(Port, 1, &reading), ACIDCOM_NO_REPLY);
    acidcom_diagnosis diagnosis{};
    ASSERT_EQ(acidcom_diagnose(Port, 1, &reading, &diagnosis), 0);
    ASSERT_EQ(diagnosis.cause, ACIDCOM_CAUSE_LATE) << diagnosis.reason;
    SimSetFault(meter.get(), SimFault::None);
    EXPECT_EQ(acidcom_read(Port, 2, &reading), ACIDCOM_VALUE);
    EXPECT_EQ(reading.value, 25);
    EXPECT_EQ(reading.late_dropped, 0);
    acidcom_set_device(Port, nullptr);
}

// A late reply of the device the port was pointed at before is not the new one's to give.
TEST(CompanionLibrary, PortPointedAtAnotherDeviceOwesNothing) {
    auto silent = Meter(WithFault(SimFault::Silent));
    auto prompt = Meter({});
    ASSERT_TRUE(silent && prompt);
    ASSERT_EQ(acidcom_set_device(Port, SimDevicePath(silent.get()).c_str()), 0);
    ASSERT_EQ(acidcom_read(Port, 0, nullptr), ACIDCOM_NO_REPLY);
    ASSERT_EQ(acidcom_set_device(Port, SimDevicePath(prompt.get()).c_str()), 0);
    acidcom_reading reading{};
    EXPECT_EQ(acidcom_read(Port, 0, &reading), ACIDCOM_VALUE);
    EXPECT_EQ(reading.value, 7.02);
    acidcom_set_device(Port, nullptr);
}

// The reason names the slow lookup, and the lookup's late answer serves the next reading.
TEST(CompanionLibrary, SlowNameServerIsNamedAndItsLateAnswerServesTheNextReading) {
    const Scene scene = BehindASlowNameServer("late-name-server.test");
    ASSERT_FALSE(scene.device.empty());
    ASSERT_EQ(acidcom_set_device(Port, scene.device.c_str()), 0);
    acidcom_reading reading{};
    ASSERT_EQ(acidcom_read(Port, 0, &reading), ACIDCOM_SERVER_UNREACHABLE);
    acidcom_diagnosis diagnosis{};
    ASSERT_EQ(acidcom_diagnose(Port, 0, &reading, &diagnosis), 0);
    EXPECT_NE(std::string(diagnosis.reason).find("the name lookup of late-name-server.test took longer than 1 s"),
              std::string::npos)
        << diagnosis.reason;
    EXPECT_EQ(acidcom_read(Port, 0, &reading), ACIDCOM_VALUE);
    EXPECT_EQ(reading.value, 7.02);
    EXPECT_EQ(LookupsOf("late-name-server.test"), 1);
    acidcom_set_device(Port, nullptr);
}

TEST(CompanionLibrary, AnswersAtOnceForAPortOrChannelThatIsNone) {
    acidcom_reading reading{};
    EXPECT_EQ(acidcom_read(0, 0, &reading), ACIDCOM_BAD_PORT);
    EXPECT_EQ(reading.value, NoValue);
    EXPECT_EQ(acidcom_read(5, 0, nullptr), ACIDCOM_BAD_PORT);
    EXPECT_EQ(acidcom_read(Port, 3, &reading), ACIDCOM_BAD_CHANNEL);
    EXPECT_EQ(acidcom_set_device(5, "/dev/null"), -1);
    EXPECT_EQ(acidcom_set_device(Port, std::string(256, 'x').c_str()), -1);
    acidcom_diagnosis diagnosis{};
    EXPECT_EQ(acidcom_diagnose(0, 0, nullptr, &diagnosis), -1);
}

TEST(CompanionLibrary, PortDeviceIsTheChosenOneThenTheMapsAgain) {
    setenv("ACIDCOM_COM3", "/dev/ttyMAPPED", 1);
    char device[64];
    ASSERT_EQ(acidcom_set_device(Port, "socket://lab-box:4001"), 0);
    EXPECT_EQ(acidcom_device(Port, device, sizeof device), 21);
    EXPECT_STREQ(device, "socket://lab-box:4001");
    char small[7];
    EXPECT_EQ(acidcom_device(Port, small, sizeof small), 21);
    EXPECT_STREQ(small, "socket");
    ASSERT_EQ(acidcom_set_device(Port, ""), 0);
    EXPECT_EQ(acidcom_device(Port, device, sizeof device), 14);
    EXPECT_STREQ(device, "/dev/ttyMAPPED");
    unsetenv("ACIDCOM_COM3");
}

// Nothing to wait for after a first reading without value; the reading itself took its limit.
TEST(CompanionLibrary, ASettledReadingOfASilentMeterSaysHowLongItsFirstReadingTook) {
    auto meter = Meter(WithFault(SimFault::Silent));
    ASSERT_TRUE(meter);
    ASSERT_EQ(acidcom_set_device(Port, SimDevicePath(meter.get()).c_str()), 0);
    acidcom_settled settled{};
    EXPECT_EQ(acidcom_read_settled(Port, 0, -1, -1, 60, &settled), -1);
    acidcom_set_device(Port, nullptr);
    EXPECT_EQ(settled.status, ACIDCOM_NO_REPLY);
    EXPECT_GE(settled.elapsed_s, 0.9);
    EXPECT_LT(settled.elapsed_s, 5.0);
}

TEST(CompanionLibrary, VersionAndNames) {
    EXPECT_STREQ(acidcom_version(), ACIDCOM_EXPECTED_VERSION);
    EXPECT_STREQ(acidcom_status_name(ACIDCOM_SERVER_TELNET), "server-telnet");
    EXPECT_STREQ(acidcom_cause_name(ACIDCOM_CAUSE_BAD_NAME), "bad-name");
    EXPECT_STREQ(acidcom_cause_name(ACIDCOM_CAUSE_NAME_LOOKUP_SLOW), "name-lookup-slow");
    EXPECT_EQ(acidcom_status_name(static_cast<acidcom_status>(99)), nullptr);
    EXPECT_EQ(acidcom_cause_name(static_cast<acidcom_cause>(-1)), nullptr);
}

} // namespace
