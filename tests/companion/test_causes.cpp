// SPDX-License-Identifier: MIT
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

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

// Puts a device into a known state, reads it through the companion library on one port and checks
// what the reading and the diagnosis say. A scene function returns the device's name together with
// a handle owning whatever stands behind it: meter, server, lock holder or link. The test keeps
// that Scene in a local, so everything it needs lives until the test body returns. The order is
// acidcom_set_device, acidcom_read, then acidcom_diagnose with the same reading. The port's device
// outlasts a single test, so the tests that choose one also clear it.
constexpr int Port = 3; // a port of its own: nothing else in the process reads it
// What a reading's value holds when no number came. In the table it also marks the rows that go on
// to the diagnosis.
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
    // How the reason begins; {device} is the scene's device, {address} its
    // host and port, {holder} the process that holds it.
    std::string reason;
    int readingsBefore = 0; // readings of the scene before the one the table looks at
    Look look = Look::AfterNoValue;
};

// Starts a meter that stops when its last owner lets go. A failed start is recorded as a test
// failure and gives a pointer that tests false, so callers have to check it.
std::shared_ptr<MeterSim> Meter(const SimConfig& config) {
    std::string error;
    MeterSim* sim = StartMeterSim(config, &error);
    EXPECT_NE(sim, nullptr) << error;
    return std::shared_ptr<MeterSim>(sim, [](MeterSim* s) {
        // A shared_ptr built from a null pointer and a deleter still calls that deleter, hence the
        // test.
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
    // The way the server is run and the URL's scheme are separate arguments, so that a scene can
    // pair them wrongly on purpose, as TelnetServerReachedRaw does.
    auto meter = Meter(config);
    // The deleter captures the meter, which therefore outlives the server that has its device
    // open.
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

// The text is the reply the peer is given to send; the behaviour decides how it treats the
// connection.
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

// The process id keeps runs side by side apart: with TMPDIR unset or empty and process 4321,
// "-link" gives /tmp/acidcom-causes-4321-link.
std::string TempPath(const char* name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/acidcom-causes-" + std::to_string(getpid()) + name;
}

Scene DanglingLink() {
    const std::string link = TempPath("-link");
    // symlink fails when the name exists, so a link left by an earlier run goes first.
    unlink(link.c_str());
    EXPECT_EQ(symlink("/dev/ttyUSB-gone", link.c_str()), 0);
    return Scene{link, std::shared_ptr<void>(nullptr, [link](void*) { unlink(link.c_str()); })};
}

Scene RegularFile() {
    const std::string file = TempPath("-readings.txt");
    std::ofstream(file) << "pH  7.02\r";
    return Scene{file, std::shared_ptr<void>(nullptr, [file](void*) { unlink(file.c_str()); })};
}

Scene LockedPty() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_EQ(grantpt(master), 0);
    const std::string node = master >= 0 ? ptsname(master) : "";
    return Scene{node, std::shared_ptr<void>(nullptr, [master](void*) { close(master); })};
}

// A reason as the table writes it, for the device of the scene.
std::string Expected(std::string text, const Scene& scene) {
    const size_t scheme = scene.device.find("://");
    const std::string address = scheme == std::string::npos ? "" : scene.device.substr(scheme + 3);
    const std::string holder =
        std::to_string(scene.holder) + " (" + std::string(program_invocation_short_name).substr(0, 15) + ")";
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{device}", scene.device},
                                      {"{address}", address},
                                      {"{holder}", holder}}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

const std::string Chosen = "COM3 is {device} (chosen by the program)";
const std::string Silence = " did not answer within 2 s: is it switched on, connected to this port and set to 9600 "
                            "baud, 8 data bits, no parity, 1 stop bit?";
const std::string Late =
    "the meter on {device} answers, but after more than 1 s, longer than the driver waits for a reply";
const std::string Held = "{device} is held by another program: {holder}; end it and try again";

const CauseCase Cases[] = {
    {"PromptMeter", [] { return OnPty({}); }, 1, -123, ACIDCOM_VALUE, {}, nullptr, ""},
    {"MeterWithoutCr",
     [] { return OnPty(WithFault(SimFault::NoCr)); },
     0,
     7.02,
     ACIDCOM_VALUE_UNENDED,
     {},
     nullptr,
     ""},
    // Still coming in at the limit: 7 of 7.02 is no reading, and the whole reply takes longer than the limit.
    {"TricklingMeter",
     [] {
         SimConfig config = WithFault(SimFault::Trickle);
         config.trickleMs = 150;
         return OnPty(config);
     },
     0, NoValue, ACIDCOM_CUT_OFF, ACIDCOM_CAUSE_LATE, nullptr, Late},
    {"SilentMeter", [] { return OnPty(WithFault(SimFault::Silent)); }, 0, NoValue, ACIDCOM_NO_REPLY,
     ACIDCOM_CAUSE_SILENT, nullptr, "the meter on {device}" + Silence},
    {"LateMeter", [] { return OnPty(WithFault(SimFault::Late)); }, 0, NoValue, ACIDCOM_NO_REPLY, ACIDCOM_CAUSE_LATE,
     "pH  7.02\r", Late + " (this reply took "},
    {"ReplyWithoutNumber", [] { return OnPty(WithReply("pH  ERR\r")); }, 0, NoValue, ACIDCOM_NOT_A_NUMBER,
     ACIDCOM_CAUSE_NOT_A_VALUE, "pH  ERR\r",
     "the meter on {device} answered \"pH  ERR\\r\", which the driver does not read as a value"},
    // The reply as the meter sent it, its control bytes written out in the reason.
    {"ReplyWithAControlByte", [] { return OnPty(WithReply("ERR\x01\r")); }, 0, NoValue, ACIDCOM_NOT_A_NUMBER,
     ACIDCOM_CAUSE_NOT_A_VALUE, "ERR\x01\r",
     "the meter on {device} answered \"ERR\\x01\\r\", which the driver does not read as a value"},
    // Of a long line, its first 40 bytes.
    {"LongReply", [] { return OnPty(WithReply(std::string(50, 'X') + "\r")); }, 0, NoValue, ACIDCOM_NOT_A_NUMBER,
     ACIDCOM_CAUSE_NOT_A_VALUE, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "the meter on {device} answered \"XXXX"},
    {"ReplyWithoutLineEnd", [] { return OnPty(WithReply("ERR")); }, 0, NoValue, ACIDCOM_UNENDED, ACIDCOM_CAUSE_UNENDED,
     "ERR", "the meter on {device} sent \"ERR\""},
    {"EchoingLine", [] { return OnPty(WithFault(SimFault::Echo)); }, 2, NoValue, ACIDCOM_NOT_A_NUMBER,
     ACIDCOM_CAUSE_NOT_A_VALUE, "?RD t\r",
     "the meter on {device} answered \"?RD t\\r\", which the driver does not read as a value"},
    {"HeldByAnotherProgram", [] { return HeldByAnother(HoldBy::Lock); }, 0, NoValue, ACIDCOM_BUSY, ACIDCOM_CAUSE_BUSY,
     nullptr, Held},
    {"OpenInAnotherProgramWithoutALock", [] { return HeldByAnother(HoldBy::OpenDescriptor); }, 0, NoValue, ACIDCOM_BUSY,
     ACIDCOM_CAUSE_BUSY, nullptr, Held},
    {"NamedByTheLockFileOfAnotherProgram", [] { return HeldByAnother(HoldBy::LockFile); }, 1, NoValue, ACIDCOM_BUSY,
     ACIDCOM_CAUSE_BUSY, nullptr, Held},
    // The lock outlives the process that took it: the holder is the one that keeps its descriptor.
    {"LockTakenByAProcessThatEnded", [] { return HeldByAnother(HoldBy::EndedLocker); }, 0, NoValue, ACIDCOM_BUSY,
     ACIDCOM_CAUSE_BUSY, nullptr, Held},
    {"StaleLockFile", [] { return HeldByAnother(HoldBy::StaleLockFile); }, 2, 25, ACIDCOM_VALUE, {}, nullptr, ""},
    {"MissingDevice", [] { return Path("/dev/ttyUSB-none"); }, 0, NoValue, ACIDCOM_NO_DEVICE, ACIDCOM_CAUSE_MISSING,
     nullptr, Chosen + ", which does not exist"},
    {"LinkToAnUnpluggedAdapter", DanglingLink, 0, NoValue, ACIDCOM_NO_DEVICE, ACIDCOM_CAUSE_DANGLING_LINK, nullptr,
     Chosen + ", a link to /dev/ttyUSB-gone, which is gone: is the adapter unplugged?"},
    {"NotASerialDevice", [] { return Path("/dev/null"); }, 0, NoValue, ACIDCOM_NOT_SERIAL, ACIDCOM_CAUSE_NOT_SERIAL,
     nullptr, Chosen + ", which is not a serial device"},
    {"RegularFile", RegularFile, 0, NoValue, ACIDCOM_NOT_SERIAL, ACIDCOM_CAUSE_NOT_SERIAL, nullptr,
     Chosen + ", which is not a serial device"},
    // A pty that its master never unlocked: open fails with EIO, as for a serial port without UART.
    {"NodeWithNothingBehindIt", LockedPty, 0, NoValue, ACIDCOM_NO_DEVICE, ACIDCOM_CAUSE_NO_HARDWARE, nullptr,
     Chosen + ", but nothing answers behind it (" + std::strerror(EIO) +
         "): no serial port there, or the device hung up"},
    {"NothingListens", [] { return Path("socket://127.0.0.1:" + std::to_string(UnusedPort())); }, 0, NoValue,
     ACIDCOM_SERVER_REFUSED, ACIDCOM_CAUSE_SERVER_REFUSED, nullptr,
     Chosen + ": the device server refused the connection: is the server running, and are the host and port right?"},
    {"ServerTakesNoConnection",
     [] {
         auto full = std::make_shared<FullListener>();
         return Scene{full->Ready() ? "socket://127.0.0.1:" + std::to_string(full->Port()) : "", full};
     },
     0, NoValue, ACIDCOM_SERVER_UNREACHABLE, ACIDCOM_CAUSE_SERVER_TIMED_OUT, nullptr,
     Chosen + ": the device server did not take the connection within 1 s"},
    {"ServerClosesMidReply", [] { return Peer(PeerBehaviour::CloseMidway); }, 0, NoValue, ACIDCOM_LINE_DOWN,
     ACIDCOM_CAUSE_LINE_DOWN, nullptr, Chosen + ": the device server closed the connection while the meter was asked"},
    {"MalformedUrl", [] { return Path("socket://127.0.0.1"); }, 0, NoValue, ACIDCOM_BAD_NAME, ACIDCOM_CAUSE_BAD_NAME,
     nullptr, Chosen + ", which is no device server's URL: port missing"},
    {"TelnetServerReachedRaw", [] { return BehindSer2net({}, ServerMode::Rfc2217, "socket"); }, 1, NoValue,
     ACIDCOM_SERVER_TELNET, ACIDCOM_CAUSE_SERVER_TELNET, nullptr,
     Chosen + ": this device server speaks Telnet (RFC 2217): use rfc2217://{address} (a socket:// URL wants a port "
              "in raw mode)"},
    {"MeterBehindRfc2217",
     [] { return BehindSer2net({}, ServerMode::Rfc2217, "rfc2217"); },
     2,
     25,
     ACIDCOM_VALUE,
     {},
     nullptr,
     ""},
    {"SlowNameServer", [] { return BehindASlowNameServer("slow-name-server.test"); }, 0, NoValue,
     ACIDCOM_SERVER_UNREACHABLE, ACIDCOM_CAUSE_NAME_LOOKUP_SLOW, nullptr,
     Chosen + ": the name lookup of slow-name-server.test took longer than 1 s: is the name server slow or out of "
              "reach? The next reading takes its answer when it comes; an IP address in the URL needs no lookup"},
    {"SilentMeterBehindSer2net", [] { return BehindSer2net(WithFault(SimFault::Silent), ServerMode::Raw, "socket"); },
     0, NoValue, ACIDCOM_NO_REPLY, ACIDCOM_CAUSE_SILENT, nullptr, "the meter behind {device}" + Silence},
    {"SilentMeterBehindRfc2217",
     [] { return BehindSer2net(WithFault(SimFault::Silent), ServerMode::Rfc2217, "rfc2217"); }, 0, NoValue,
     ACIDCOM_NO_REPLY, ACIDCOM_CAUSE_SILENT, nullptr, "the meter behind {device}" + Silence},
    {"HealthyMeterLookedAtWithoutAReading", [] { return OnPty({}); }, 0, 7.02, ACIDCOM_VALUE, ACIDCOM_CAUSE_FINE,
     "pH  7.02\r", "the meter on {device} answers \"pH  7.02\\r\" at once, a value: it is fine", 0,
     Look::WithoutReading},
    {"HealthyMeterLookedAtAfterItsValue", [] { return OnPty({}); }, 2, 25, ACIDCOM_VALUE, ACIDCOM_CAUSE_FINE,
     "t = 25 C\r", "the meter on {device} answers \"t = 25 C\\r\" at once, a value: it is fine", 0, Look::AfterReading},
    // Nothing is asked of a channel that the meter does not have: the silent meter would take seconds.
    {"ChannelThatIsNone", [] { return OnPty(WithFault(SimFault::Silent)); }, 3, NoValue, ACIDCOM_BAD_CHANNEL,
     ACIDCOM_CAUSE_BAD_CHANNEL, nullptr,
     "the meter on {device} has no channel 3: its channels are 0 (pH), 1 (mV) and 2 (\xC2\xB0"
     "C)"},
    // The reading after a timeout drops the late reply to the first query, and its own comes late as well.
    {"LateReplyDropped", [] { return OnPty(WithFault(SimFault::Late)); }, 0, NoValue, ACIDCOM_LATE_DROPPED,
     ACIDCOM_CAUSE_LATE, "pH  7.02\r", Late, 1},
    {"Rfc2217AtARawPort", [] { return BehindSer2net({}, ServerMode::Raw, "rfc2217"); }, 0, NoValue, ACIDCOM_NO_REPLY,
     ACIDCOM_CAUSE_SERVER_RAW, nullptr,
     Chosen + ": this device server serves the port raw, without Telnet (RFC 2217), and the meter answers there: use "
              "socket://{address}"},
    {"UnknownHost", [] { return Path("socket://no-such-host.invalid:4001"); }, 0, NoValue, ACIDCOM_SERVER_REFUSED,
     ACIDCOM_CAUSE_UNKNOWN_HOST, nullptr, Chosen + ": the host no-such-host.invalid is not known: is its name right?"},
};

// GoogleTest finds this overload by the argument's type and prints the row's name instead of its
// bytes.
void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }

class Causes : public testing::TestWithParam<CauseCase> {
  protected:
    // Runs even when an ASSERT left the body early, and after the body's Scene is gone.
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
    const std::string reason = Expected(c.reason, scene);
    EXPECT_EQ(std::string(diagnosis.reason).substr(0, reason.size()), reason);
    if (scene.holder != 0) {
        ASSERT_EQ(diagnosis.holder_count, 1);
        EXPECT_EQ(diagnosis.holders[0], scene.holder);
    }
}

// The row's name ends the test's name, as in
// Scenes/Causes.ReadingAndDiagnosisSayWhatHappened/SilentMeter, so it must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Scenes, Causes, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that the user nobody may not open, with this owner and mode.
struct RefusedCase {
    const char* name;
    const char* user;
    const char* group;
    mode_t mode;
    const char* modeText;
    std::string advice;
};

const std::string AskTheAdministrator =
    " may; ask the administrator for a udev rule that gives it a group you can join, such as dialout";

const RefusedCase Refusals[] = {
    {"GroupMayOpen", "root", "dialout", 0660, "crw-rw----",
     "join its group with 'sudo usermod -aG dialout $USER', then log in again"},
    {"OnlyRootMayOpen", "root", "root", 0600, "crw-------", "only root" + AskTheAdministrator},
    {"GroupRootIsNoGroupToJoin", "root", "root", 0660, "crw-rw----", "only root" + AskTheAdministrator},
    {"GroupMayOnlyRead", "root", "dialout", 0640, "crw-r-----", "only root" + AskTheAdministrator},
    {"OnlyItsOwnerMayOpen", "daemon", "dialout", 0600, "crw-------", "only daemon and root" + AskTheAdministrator},
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// The cause and the reason of a reading by the user nobody, in a child of its own.
std::pair<int, std::string> DiagnosisAsNobody(const std::string& device, uid_t user, gid_t group) {
    int result[2];
    if (pipe(result) != 0)
        return {-1, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        acidcom_reading reading{};
        acidcom_diagnosis diagnosis{};
        const bool done = setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(user) == 0 &&
                          acidcom_set_device(Port, device.c_str()) == 0 &&
                          acidcom_read(Port, 0, &reading) != ACIDCOM_VALUE &&
                          acidcom_diagnose(Port, 0, &reading, &diagnosis) == 0;
        const std::string told = done ? std::to_string(diagnosis.cause) + " " + diagnosis.reason : "-1 failed";
        _exit(write(result[1], told.data(), told.size()) == static_cast<ssize_t>(told.size()) ? 0 : 1);
    }
    close(result[1]);
    std::string told;
    char bytes[512];
    for (ssize_t got; (got = read(result[0], bytes, sizeof bytes)) > 0;)
        told.append(bytes, static_cast<size_t>(got));
    close(result[0]);
    waitpid(child, nullptr, 0);
    const size_t space = told.find(' ');
    return {space == std::string::npos ? -1 : std::stoi(told.substr(0, space)), told.substr(space + 1)};
}

class RefusedDevice : public testing::TestWithParam<RefusedCase> {};

// Root opens anything: the scene needs root to give the device away, and the users and group it names.
TEST_P(RefusedDevice, TheReasonSaysWhoMayOpenIt) {
    const RefusedCase& c = GetParam();
    // getpwnam and getgrnam hand out one static entry each: take the numbers at once.
    const passwd* nobody = getpwnam("nobody");
    if (getuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "needs root and the user nobody";
    const uid_t nobodyUser = nobody->pw_uid;
    const gid_t nobodyGroup = nobody->pw_gid;
    const passwd* owner = getpwnam(c.user);
    const uid_t ownerId = owner ? owner->pw_uid : 0;
    const group* owners = getgrnam(c.group);
    if (owner == nullptr || owners == nullptr)
        GTEST_SKIP() << "needs the user " << c.user << " and the group " << c.group;
    const Scene scene = OnPty({});
    ASSERT_FALSE(scene.device.empty());
    ASSERT_EQ(chown(scene.device.c_str(), ownerId, owners->gr_gid), 0);
    ASSERT_EQ(chmod(scene.device.c_str(), c.mode), 0);
    const auto [cause, reason] = DiagnosisAsNobody(scene.device, nobodyUser, nobodyGroup);
    EXPECT_EQ(cause, ACIDCOM_CAUSE_NO_PERMISSION) << reason;
    EXPECT_EQ(reason,
              "you may not open " + scene.device + " (" + c.user + ":" + c.group + " " + c.modeText + "): " + c.advice);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RefusedDevice, testing::ValuesIn(Refusals),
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
    // Only now does the meter answer in time; the diagnosis above still had to meet the late
    // reply.
    SimSetFault(meter.get(), SimFault::None);
    // Another channel than before: a leftover reply to channel 1 could not pass for 25.
    EXPECT_EQ(acidcom_read(Port, 2, &reading), ACIDCOM_VALUE);
    EXPECT_EQ(reading.value, 25);
    // Zero shows that the diagnosis had already taken the late reply, not that this reading threw
    // it away.
    EXPECT_EQ(reading.late_dropped, 0);
    acidcom_set_device(Port, nullptr);
}

// A late reply of the device the port was pointed at before is not the new one's to give.
TEST(CompanionLibrary, PortPointedAtAnotherDeviceOwesNothing) {
    auto silent = Meter(WithFault(SimFault::Silent));
    auto prompt = Meter({});
    ASSERT_TRUE(silent && prompt);
    ASSERT_EQ(acidcom_set_device(Port, SimDevicePath(silent.get()).c_str()), 0);
    // A null reading is accepted when only the status matters. This unanswered request is what the
    // port could still be waiting on when it changes device.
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

// Ports 0 and 5 are refused, and so is channel 3. A refused reading is still filled in, with
// NoValue.
TEST(CompanionLibrary, AnswersAtOnceForAPortOrChannelThatIsNone) {
    acidcom_reading reading{};
    EXPECT_EQ(acidcom_read(0, 0, &reading), ACIDCOM_BAD_PORT);
    EXPECT_EQ(reading.value, NoValue);
    EXPECT_EQ(acidcom_read(5, 0, nullptr), ACIDCOM_BAD_PORT);
    EXPECT_EQ(acidcom_read(Port, 3, &reading), ACIDCOM_BAD_CHANNEL);
    EXPECT_EQ(acidcom_set_device(5, "/dev/null"), -1);
    // A name of 256 characters is too long and is turned down, not cut short.
    EXPECT_EQ(acidcom_set_device(Port, std::string(256, 'x').c_str()), -1);
    acidcom_diagnosis diagnosis{};
    EXPECT_EQ(acidcom_diagnose(0, 0, nullptr, &diagnosis), -1);
}

TEST(CompanionLibrary, PortDeviceIsTheChosenOneThenTheMapsAgain) {
    // The map's entry for port 3. It stays hidden while a device is chosen for the port.
    setenv("ACIDCOM_COM3", "/dev/ttyMAPPED", 1);
    char device[64];
    ASSERT_EQ(acidcom_set_device(Port, "socket://lab-box:4001"), 0);
    EXPECT_EQ(acidcom_device(Port, device, sizeof device), 21);
    EXPECT_STREQ(device, "socket://lab-box:4001");
    char small[7];
    // Seven bytes hold six characters and the NUL. The result is still the full 21, so a caller
    // sees the cut by comparing it with the buffer's size.
    EXPECT_EQ(acidcom_device(Port, small, sizeof small), 21);
    EXPECT_STREQ(small, "socket");
    // An empty name drops the choice, and the mapped device shows again.
    ASSERT_EQ(acidcom_set_device(Port, ""), 0);
    EXPECT_EQ(acidcom_device(Port, device, sizeof device), 14);
    EXPECT_STREQ(device, "/dev/ttyMAPPED");
    // The environment is shared by the whole process, so later tests would otherwise see this
    // mapping.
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
