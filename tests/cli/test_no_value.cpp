// A reading that gives no value: `acidcom read` shows "no value", exits 1,
// and says on stderr what it found on the device.
#include "run_acidcom.h"
#include "simulated_meter.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Each case sets up one reason for a reading without a value and checks the single line that
// `acidcom read` prints about it. The fixture starts the meter with the case's config; the test
// then hands its members to the case's prepare function as a Scene, and prepare returns the device
// to read and the text to expect. What prepare changes through the Scene, the lock and the user to
// run as, stays in the fixture and so lasts through the run. The final test stands apart and
// covers a reading in which only some channels fail.
struct Scene {
    const SimulatedMeter& meter;
    const ScratchFolder& folder;
    int& lockFd;
    RunSettings& settings;
};

struct Prepared {
    // Empty when the case cannot be set up on this machine; the test is then skipped.
    std::string device;
    std::string expected; // what stderr must say after "acidcom read: no value for pH: "
};

struct NoValueCase {
    const char* name;
    SimConfig config;
    // Called inside the test, when the meter is already running, so it may use the meter's path
    // and change its owner or mode.
    std::function<Prepared(Scene&)> prepare;
};

SimConfig WithFault(SimFault fault) {
    SimConfig config;
    config.fault = fault;
    return config;
}

SimConfig WithReply(const std::string& reply) {
    SimConfig config;
    config.reply = reply;
    return config;
}

const NoValueCase Cases[] = {
    {"MissingDevice",
     {},
     [](Scene& s) {
         const std::string device = s.folder / "ttyUSB9";
         return Prepared{device, "COM2 is " + device + " (ACIDCOM_COM2), which does not exist"};
     }},
    {"UnpluggedLink",
     {},
     [](Scene& s) {
         const std::string link = s.folder / "usb-meter-if00-port0";
         // A symbolic link may point to a name that does not exist. The link itself is there,
         // which sets this case apart from the missing device above.
         std::filesystem::create_symlink(s.folder / "ttyUSB0", link);
         return Prepared{link, "COM2 is " + link + " (ACIDCOM_COM2), a link to " + s.folder / "ttyUSB0" +
                                   ", which is gone: is the adapter unplugged?"};
     }},
    {"DevNullIsNoTerminal",
     {},
     [](Scene&) {
         return Prepared{"/dev/null", "COM2 is /dev/null (ACIDCOM_COM2), which is not a serial device"};
     }},
    {"RegularFileIsNoTerminal",
     {},
     [](Scene& s) {
         const std::string file = s.folder / "readings.txt";
         // The file holds a reply that would read as a pH, so it is the kind of file that is
         // refused and not its content.
         std::ofstream(file) << "pH  7.02\r";
         return Prepared{file, "COM2 is " + file + " (ACIDCOM_COM2), which is not a serial device"};
     }},
    {"HeldByAnotherProgram",
     {},
     [](Scene& s) {
         // The lock lasts as long as this descriptor is open, hence it is kept in the fixture.
         // O_CLOEXEC keeps the started program from inheriting it and sharing the lock.
         s.lockFd = open(s.meter.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
         EXPECT_EQ(flock(s.lockFd, LOCK_EX | LOCK_NB), 0);
         // The test process is itself the other program, so its own number and name are expected.
         return Prepared{s.meter.Path(), s.meter.Path() + " is held by another program: " + std::to_string(getpid()) +
                                             " (" + OwnProgramName() + "); end it and try again"};
     }},
    {"SilentMeter", WithFault(SimFault::Silent),
     [](Scene& s) {
         return Prepared{s.meter.Path(), "the meter on " + s.meter.Path() + " did not answer within 1 s"};
     }},
    {"UnreadableReply", WithReply("pH  x.yz\r"),
     [](Scene& s) {
         return Prepared{s.meter.Path(), "the meter on " + s.meter.Path() +
                                             " answered \"pH  x.yz\\r\", which the driver does not read as a value"};
     }},
    {"EchoingLine", WithFault(SimFault::Echo),
     [](Scene& s) {
         // The line sends back what it receives, so the "answer" is the driver's own query for the
         // pH.
         return Prepared{s.meter.Path(), "the meter on " + s.meter.Path() +
                                             " answered \"?RD pH\\r\", which the driver does not read as a value"};
     }},
    {"NoPermission",
     {},
     [](Scene& s) {
         // Root opens anything: the case needs an ordinary user and a device it may not open.
         const passwd* nobody = getpwnam("nobody");
         const group* dialout = getgrnam("dialout");
         // Only root can give the device to another owner and start the program as another user.
         // The empty result makes the test skip.
         if (getuid() != 0 || nobody == nullptr || dialout == nullptr)
             return Prepared{};
         EXPECT_EQ(chown(s.meter.Path().c_str(), 0, dialout->gr_gid), 0);
         // Mode 0660 lets in root and the group dialout. The program runs as nobody with nobody's
         // group, so it falls under "others" and may not open the device.
         EXPECT_EQ(chmod(s.meter.Path().c_str(), 0660), 0);
         s.settings.user = nobody->pw_uid;
         s.settings.group = nobody->pw_gid;
         return Prepared{s.meter.Path(), "you may not open " + s.meter.Path() +
                                             " (root:dialout crw-rw----): join its group with "
                                             "'sudo usermod -aG dialout $USER', then log in again"};
     }},
};

class CliNoValue : public testing::TestWithParam<NoValueCase> {
  protected:
    CliNoValue() : meter_(GetParam().config) {}
    ~CliNoValue() override {
        // Closing the descriptor gives up the lock. This runs before the members are destroyed, so
        // the meter is still there.
        if (lockFd_ >= 0)
            close(lockFd_);
    }
    SimulatedMeter meter_;
    ScratchFolder folder_;
    // -1 means that no lock was taken; only the case of the held port sets it.
    int lockFd_ = -1;
    RunSettings settings_;
};

TEST_P(CliNoValue, SaysWhatIsWrongWithTheDevice) {
    Scene scene{meter_, folder_, lockFd_, settings_};
    const Prepared prepared = GetParam().prepare(scene);
    if (prepared.device.empty())
        GTEST_SKIP() << "needs root, the user nobody and the group dialout";
    const RunResult run = RunAcidcom({"read", "--channel", "ph", "--device", prepared.device}, settings_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "pH          no value\n");
    // Compared as a beginning, so a case may leave out advice that follows the cause.
    EXPECT_EQ(run.err.rfind("acidcom read: no value for pH: " + prepared.expected, 0), 0u) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Causes, CliNoValue, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliNoValue, NamesEveryChannelWithoutValue) {
    SimConfig config;
    config.reply = "7.02E+0000\r"; // a whole-line pH; mV and temperature are cut from its exponent
    SimulatedMeter meter(config);
    const RunResult run = RunAcidcom({"read", "--device", meter.Path()});
    // A single channel without a value makes the whole command fail, while stdout still shows the
    // pH that was read.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.out).at(0), "pH              7.02");
    // Both channels share one line and one cause, as the same reply failed for each of them.
    EXPECT_EQ(run.err.rfind("acidcom read: no value for mV, \xC2\xB0"
                            "C: the meter on " +
                                meter.Path() + " answered \"7.02E+0000\\r\"",
                            0),
              0u)
        << run.err;
}

} // namespace
