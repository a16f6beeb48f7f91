// SPDX-License-Identifier: MIT
// The termios backend on real pseudo-terminals.
#include "comm.h"
#include "param_names.h"
#include "serial_device_posix.h"
#include "serial_line.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds on the steady clock, so that setting the system's time cannot upset the
// bounds checked below.
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A pseudo-terminal whose slave side stays open, so that the line never
// hangs up while the backend opens and closes it.
struct Pty {
    // Below 0 means not open. The destructor closes only what is open, so a half-made object can
    // go away as well.
    int master = -1;
    int slave = -1;
    std::string path;

    // A failure throws nothing: path stays empty, and the user of the object has to check it
    // before anything else, as PtyLine::SetUp does.
    Pty() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        char name[64];
        if (ttyname_r(slave, name, sizeof name) == 0)
            path = name;
        // Starting raw keeps echo and translation out of the tests. The system gives the numbers
        // of closed ptys out again, so this setting also replaces the data bits and parity that
        // pty_line_bits.cpp remembered for an earlier pty of the same number.
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
    }
    ~Pty() {
        CloseMaster();
        if (slave >= 0)
            close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Closing the master hangs up the slave's side. A test may do so early: with master back at
    // -1, the destructor's second call does not close a descriptor number that may by then belong
    // to something else.
    void CloseMaster() {
        if (master >= 0)
            close(master);
        master = -1;
    }

    // The assertion fails the test on a short write, but it returns from this method only; the
    // calling test goes on to its next line.
    void PeerWrites(const std::string& bytes) const {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the peer receives, up to count bytes, waiting at most a second for each.
    std::string PeerReads(size_t count) const {
        std::string bytes;
        while (bytes.size() < count) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 1000) != 1)
                break;
            char chunk[256];
            // Asks for no more than is still missing, so bytes beyond count stay for a later call.
            // After a timeout or an error the caller gets what came so far, and its comparison
            // shows what is missing.
            const ssize_t got = read(master, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (got <= 0)
                break;
            bytes.append(chunk, static_cast<size_t>(got));
        }
        return bytes;
    }

    // Read through the test's own descriptor. Settings belong to the terminal and not to a
    // descriptor, so this shows what the backend has set through its own.
    termios Settings() const {
        termios settings{};
        tcgetattr(slave, &settings);
        return settings;
    }
};

// COM2 leads to a fresh pty for the length of one test. TearDown runs before the member line is
// destroyed, so the backend lets go of the slave while the terminal still exists, and no open id
// reaches the next test of the process.
class PtyLine : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(line.path.empty()) << "no pseudo-terminal";
        setenv("ACIDCOM_COM2", line.path.c_str(), 1);
        // mkdtemp writes the name it chose over the X's, so this must be an array that can be
        // changed and not a pointer to a literal.
        char pattern[] = "/tmp/comm_posix_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
    }
    void TearDown() override {
        comm::ReleaseAllDevices();
        unsetenv("ACIDCOM_COM2");
        // TearDown runs even if SetUp stopped at an assertion, and scratch is then still empty.
        if (!scratch.empty())
            std::filesystem::remove_all(scratch);
    }

    // The full queue test below compares cbOutQue with the same 100; change both together.
    static int16_t Open() { return comm::OpenComm("COM2", 100, 100); }

    static comm::COMSTAT Status(int16_t id) {
        // Starts from values that no test expects, so a call that reports success without filling
        // the counts cannot pass for an empty queue.
        comm::COMSTAT stat{0xFFFF, 0xFFFF};
        EXPECT_EQ(comm::GetCommError(id, &stat), 0);
        return stat;
    }

    // At most 256 may be asked for, the size of the buffer. Nothing waiting and an error both come
    // back as an empty string; a test that has to tell them apart calls ReadComm itself.
    static std::string Read(int16_t id, int16_t count) {
        char buffer[256] = {};
        const int16_t got = comm::ReadComm(id, buffer, count);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }

    Pty line;
    std::filesystem::path scratch;
};

TEST_F(PtyLine, MovesBytesBothWaysAndCountsThem) {
    const int16_t id = Open();
    ASSERT_GE(id, 0);
    // A DCB carries the id in a uint8_t, so a larger one would be cut when the tests below put it
    // there.
    EXPECT_LE(id, 255);

    comm::COMSTAT stat = Status(id);
    EXPECT_EQ(stat.cbInQue, 0);
    EXPECT_EQ(stat.cbOutQue, 0);
    EXPECT_EQ(Read(id, 1), "");
    // A null buffer is an error even for a count of 0, where an empty queue with a good buffer
    // gives 0.
    EXPECT_EQ(comm::ReadComm(id, nullptr, 0), -1);

    line.PeerWrites("abc");
    EXPECT_EQ(Status(id).cbInQue, 3);
    EXPECT_EQ(Read(id, 2), "ab");
    EXPECT_EQ(Status(id).cbInQue, 1);
    EXPECT_EQ(Read(id, 10), "c");
    char byte = 0;
    EXPECT_EQ(comm::ReadComm(id, &byte, 1), 0) << "nothing waiting is 0, not an error";
    EXPECT_EQ(Status(id).cbInQue, 0);

    EXPECT_EQ(comm::TransmitCommChar(id, 'x'), 0);
    EXPECT_EQ(comm::TransmitCommChar(id, '\0'), 0);
    EXPECT_EQ(comm::TransmitCommChar(id, '\xFF'), 0);
    // Bytes handed over in a row wait in the transmit queue: the check
    // between two of them counts them, the next one writes them all at once.
    EXPECT_EQ(Status(id).cbOutQue, 3);
    Status(id);
    // The length is given because the NUL would otherwise end the string after the x.
    EXPECT_EQ(line.PeerReads(3), std::string("x\0\xFF", 3));
    EXPECT_EQ(Status(id).cbOutQue, 0);

    EXPECT_EQ(comm::CloseComm(id), 0);
    // The id is dead after the first close: a second close and a check both have to report it.
    EXPECT_NE(comm::CloseComm(id), 0);
    EXPECT_NE(comm::GetCommError(id, &stat), 0);
}

TEST_F(PtyLine, CountsABytePeerWritesTheMomentItIsWritten) {
    const int16_t id = Open();
    ASSERT_GE(id, 0);
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        line.PeerWrites(byte);
        ASSERT_EQ(Status(id).cbInQue, 1) << "byte " << value;
        // Asks for one byte more than was sent, so a value that the line doubled or expanded would
        // fail the comparison.
        ASSERT_EQ(Read(id, 2), byte);
    }
}

struct LineSetting {
    const char* mode;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity; // of PARENB, PARODD, CMSPAR
    // termios has a single flag, CSTOPB, for more than one stop bit, so a mode text with 1.5
    // expects true just as one with 2 does.
    bool twoStopBits;
};

// gtest finds this by the argument's type, and PrintedName makes the case's name from what it
// writes: the first entry, "COM2 9600,N,8,1", is listed as 0_COM2_9600_N_8_1.
void PrintTo(const LineSetting& setting, std::ostream* out) { *out << '"' << setting.mode << '"'; }

// Parity is built from three flags: PARENB alone is even, PARODD makes it odd, and CMSPAR fixes
// the bit, at 1 (mark) with PARODD and at 0 (space) without it. The lower case o shows that a mode
// text may use either case.
const LineSetting LineSettings[] = {
    {"COM2 9600,N,8,1", B9600, CS8, 0, false},
    {"COM2 19200,E,7,2", B19200, CS7, PARENB, true},
    {"COM2 300,o,5,1.5", B300, CS5, PARENB | PARODD, true},
    {"COM2 115200,M,6,1", B115200, CS6, PARENB | PARODD | CMSPAR, false},
    {"COM2 4800,S,8,2", B4800, CS8, PARENB | CMSPAR, true},
    {"COM2 50,N,8,1", B50, CS8, 0, false},
    {"COM2 4000000,N,8,1", B4000000, CS8, 0, false},
};

// The text names a port and not an open line, so a caller that goes on to SetCommState has to fill
// in Id itself. The check is EXPECT because gtest's ASSERT macros work only in functions that
// return void.
comm::DCB ModeDCB(const char* mode) {
    comm::DCB dcb{};
    EXPECT_EQ(comm::BuildCommDCB(mode, &dcb), 0) << mode;
    return dcb;
}

// Leaves out rate, data bits, parity and stop bits, which an open must keep and a SetCommState
// must change; the tests check those on their own.
void ExpectRaw(const termios& settings) {
    EXPECT_EQ(settings.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
    // With VMIN and VTIME both 0, a read returns at once with whatever is there, even nothing. Any
    // other pair could make a read wait.
    EXPECT_EQ(settings.c_cc[VMIN], 0);
    EXPECT_EQ(settings.c_cc[VTIME], 0);
}

// Close to the opposite of what ExpectRaw wants, with CLOCAL and CREAD off as well, so that a flag
// the backend forgets shows. HUPCL is there to be left alone. The rate of 1200 is in no entry of
// LineSettings, so a rate that was not set shows too.
termios Cooked() {
    termios cooked{};
    cooked.c_iflag = ICRNL | INLCR | IXON | IXOFF | ISTRIP | BRKINT;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    cooked.c_cflag = CRTSCTS | HUPCL | CS7 | PARENB | CSTOPB;
    cooked.c_cc[VINTR] = 0x03;
    cooked.c_cc[VSTART] = 0x11;
    cooked.c_cc[VSTOP] = 0x13;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 5;
    cfsetispeed(&cooked, B1200);
    cfsetospeed(&cooked, B1200);
    return cooked;
}

class LineSettingOf : public testing::TestWithParam<LineSetting> {};

TEST_P(LineSettingOf, ModeTextGivesARawLineWithItsSettings) {
    const LineSetting& expected = GetParam();
    termios settings = Cooked();
    ASSERT_TRUE(comm::MakeLineSettings(ModeDCB(expected.mode), settings));
    EXPECT_EQ(cfgetispeed(&settings), expected.speed);
    EXPECT_EQ(cfgetospeed(&settings), expected.speed);
    EXPECT_EQ(settings.c_cflag & CSIZE, expected.size);
    EXPECT_EQ(settings.c_cflag & (PARENB | PARODD | CMSPAR), expected.parity);
    EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, expected.twoStopBits);
    EXPECT_EQ(settings.c_cflag & HUPCL, HUPCL) << "flags of no concern stay";
    ExpectRaw(settings);
}

INSTANTIATE_TEST_SUITE_P(ModeTexts, LineSettingOf, testing::ValuesIn(LineSettings), PrintedName());

TEST(LineSettings, RefusesWhatTheSystemLacksAndChangesNothing) {
    // StopBits is a code as in the Windows DCB and not a count: 0, 1 and 2 mean 1, 1.5 and 2 stop
    // bits, which makes 3 the first value without a meaning.
    comm::DCB good{0, 9600, 8, 'N', 0};
    // Each copy gets one wrong field, so its refusal can have no other cause. A further case needs
    // a further copy in this list.
    comm::DCB bad[] = {good, good, good, good, good, good, good};
    bad[0].BaudRate = 9601;
    bad[1].BaudRate = 0;
    bad[2].ByteSize = 4;
    bad[3].ByteSize = 9;
    bad[4].Parity = 'n';
    // Good in a mode text, but a DCB has to hold the upper case letter.
    bad[5].Parity = 'X';
    bad[6].StopBits = 3;
    for (const comm::DCB& dcb : bad) {
        termios settings = Cooked();
        EXPECT_FALSE(comm::MakeLineSettings(dcb, settings));
        // The last case has a good rate, size and parity. A conversion that wrote fields while
        // still checking them would have left 9600 in place of 1200 by the time it came to the
        // stop bits.
        const termios untouched = Cooked();
        EXPECT_EQ(settings.c_iflag, untouched.c_iflag);
        EXPECT_EQ(settings.c_lflag, untouched.c_lflag);
        EXPECT_EQ(settings.c_cflag, untouched.c_cflag);
        EXPECT_EQ(cfgetospeed(&settings), B1200);
    }
}

// WithParamInterface and not TestWithParam, which would bring in testing::Test a second time
// beside the one from PtyLine.
class PtyLineSetting : public PtyLine, public testing::WithParamInterface<LineSetting> {};

// The ptys of these tests keep data bits and parity as a serial line does
// (pty_line_bits.cpp).
TEST_P(PtyLineSetting, TakesTheSettingsOfTheModeText) {
    const LineSetting& expected = GetParam();
    const int16_t id = Open();
    ASSERT_GE(id, 0);
    // Something else turned echo and translation on since the open.
    termios disturbed = line.Settings();
    disturbed.c_lflag |= ECHO | ICANON;
    disturbed.c_iflag |= ICRNL | IXON;
    // Set through the test's descriptor, but it changes the terminal that the backend holds open.
    // SetCommState thus has to make the line raw again and cannot rely on what the open did.
    ASSERT_EQ(tcsetattr(line.slave, TCSANOW, &disturbed), 0);

    comm::DCB dcb = ModeDCB(expected.mode);
    dcb.Id = static_cast<uint8_t>(id);
    ASSERT_EQ(comm::SetCommState(&dcb), 0);

    const termios set = line.Settings();
    EXPECT_EQ(cfgetispeed(&set), expected.speed);
    EXPECT_EQ(cfgetospeed(&set), expected.speed);
    EXPECT_EQ(set.c_cflag & CSIZE, expected.size);
    EXPECT_EQ(set.c_cflag & (PARENB | PARODD | CMSPAR), expected.parity);
    EXPECT_EQ((set.c_cflag & CSTOPB) != 0, expected.twoStopBits);
    ExpectRaw(set);
}

INSTANTIATE_TEST_SUITE_P(ModeTexts, PtyLineSetting, testing::ValuesIn(LineSettings), PrintedName());

TEST_F(PtyLine, PutsTheLineInRawModeAtOnce) {
    // The constructor of Pty made the line raw already. Cooking it first means that the raw mode
    // seen below comes from the open alone, with no SetCommState.
    const termios cooked = Cooked();
    ASSERT_EQ(tcsetattr(line.slave, TCSANOW, &cooked), 0);

    const int16_t id = Open();
    ASSERT_GE(id, 0);
    ExpectRaw(line.Settings());

    // CR, LF, the interrupt and the flow control bytes pass untouched and unechoed.
    const std::string controls("\r\n\x03\x11\x13\xE9", 6);
    line.PeerWrites(controls);
    ASSERT_EQ(Status(id).cbInQue, controls.size());
    EXPECT_EQ(Read(id, 10), controls);
    EXPECT_EQ(comm::TransmitCommChar(id, '\n'), 0);
    EXPECT_EQ(comm::TransmitCommChar(id, '.'), 0);
    char none = 0;
    EXPECT_EQ(comm::ReadComm(id, &none, 1), 0); // any call but a check writes them
    // An echo of the six control bytes would arrive ahead of these two, and output processing
    // would turn the line feed into CR LF.
    EXPECT_EQ(line.PeerReads(2), "\n.");
}

TEST_F(PtyLine, AppliesEveryLineRateThatBuildCommDCBAccepts) {
    // POSIX does not promise that a constant such as B9600 has the value 9600, so the number and
    // its constant are paired by hand.
    const struct {
        uint32_t baud;
        speed_t speed;
    } rates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000}};
    const int16_t id = Open();
    ASSERT_GE(id, 0);
    for (const auto& rate : rates) {
        const std::string mode = "COM2 " + std::to_string(rate.baud) + ",N,8,1";
        comm::DCB dcb{};
        ASSERT_EQ(comm::BuildCommDCB(mode.c_str(), &dcb), 0) << mode;
        dcb.Id = static_cast<uint8_t>(id);
        ASSERT_EQ(comm::SetCommState(&dcb), 0) << mode;
        const termios set = line.Settings();
        EXPECT_EQ(cfgetospeed(&set), rate.speed) << mode;
    }
}

TEST_F(PtyLine, RefusedSettingsLeaveTheLineAsItWas) {
    const int16_t id = Open();
    ASSERT_GE(id, 0);
    comm::DCB good = ModeDCB("COM2 9600,N,8,2");
    good.Id = static_cast<uint8_t>(id);
    ASSERT_EQ(comm::SetCommState(&good), 0);
    const termios before = line.Settings();

    // Differs from the line's present settings in both rate and stop bits, so applying it to the
    // open line in spite of the wrong id would show in either comparison.
    comm::DCB notOpen = ModeDCB("COM2 300,N,8,1");
    // Only one line is open in this test, so the next id belongs to none.
    notOpen.Id = static_cast<uint8_t>(id + 1);
    comm::DCB badRate = good;
    badRate.BaudRate = 12345;
    for (const comm::DCB& dcb : {notOpen, badRate}) {
        EXPECT_LT(comm::SetCommState(&dcb), 0);
        const termios after = line.Settings();
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    }
    EXPECT_LT(comm::SetCommState(nullptr), 0);
}

// A device left at 1200 baud, 7 data bits, even parity and two stop bits by
// an earlier program, with echo and line editing on.
void SetSevenEvenTwo(int fd) {
    // Cooked() supplies the 7 data bits, even parity and two stop bits. ExpectSevenEvenTwo spells
    // the same values out, so a change to one needs the other.
    termios settings = Cooked();
    cfsetispeed(&settings, B1200);
    cfsetospeed(&settings, B1200);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &settings), 0);
}

void ExpectSevenEvenTwo(const termios& settings) {
    EXPECT_EQ(cfgetospeed(&settings), B1200);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_EQ(settings.c_cflag & (PARENB | PARODD | CMSPAR), static_cast<tcflag_t>(PARENB));
    EXPECT_EQ(settings.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
}

TEST_F(PtyLine, OpenLeavesRateDataBitsParityAndStopBitsUntilSetCommState) {
    SetSevenEvenTwo(line.slave);
    const int16_t id = Open();
    ASSERT_GE(id, 0);
    const termios opened = line.Settings();
    ExpectRaw(opened);
    // Needs the wrapped calls of pty_line_bits.cpp: a bare pty would report 8 data bits without
    // parity here, whatever the open did.
    ExpectSevenEvenTwo(opened);

    comm::DCB dcb = ModeDCB("COM2 9600,N,8,1");
    dcb.Id = static_cast<uint8_t>(id);
    ASSERT_EQ(comm::SetCommState(&dcb), 0);
    const termios set = line.Settings();
    EXPECT_EQ(cfgetospeed(&set), B9600);
    // Equal to CS8 alone means that the parity and stop bit flags from before were cleared, not
    // just that the size was set.
    EXPECT_EQ(set.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
}

// The serial unit on this backend: a mode text that is refused keeps what the
// device had when it was opened.
TEST_F(PtyLine, RefusedModeTextKeepsWhatTheDeviceHad) {
    // PortTable is shared by the whole process, so entries from an earlier test are cleared before
    // this one opens its port.
    for (PortEntry& entry : PortTable)
        entry = ClosedPort;
    SetSevenEvenTwo(line.slave);
    ASSERT_TRUE(OpenPort(2, 100, 100));
    // This layer takes a lower case parity letter and a count of stop bits, where a DCB holds 'N'
    // and 0. Each entry has one bad value; the negative rate checks that it is not taken for a
    // huge unsigned one.
    const struct {
        int32_t baud;
        uint8_t dataBits;
        char parity;
        uint8_t stopBits;
    } refused[] = {{9600, 9, 'n', 1}, {9600, 8, 'x', 1}, {9600, 8, 'n', 3}, {12345, 8, 'n', 1}, {-9600, 8, 'n', 1}};
    for (const auto& mode : refused) {
        SCOPED_TRACE(std::to_string(mode.baud) + "," + mode.parity + "," + std::to_string(mode.dataBits) + "," +
                     std::to_string(mode.stopBits));
        SetPortParams(2, mode.baud, mode.dataBits, mode.parity, mode.stopBits);
        ExpectSevenEvenTwo(line.Settings());
    }
    // A good setting after the refusals shows that they left the port usable.
    SetPortParams(2, 9600, 8, 'n', 1);
    const termios set = line.Settings();
    EXPECT_EQ(cfgetospeed(&set), B9600);
    EXPECT_EQ(set.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    ClosePort(2);
    // Port n is at index n - 1, so COM2 is entry 1.
    EXPECT_FALSE(PortTable[1].Opened);
}

TEST_F(PtyLine, BuildCommDCBParsesModeTextsAndRefusesTheRest) {
    comm::DCB dcb{};
    EXPECT_EQ(comm::BuildCommDCB("COM2 19200,N,8,1", &dcb), 0);
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.Parity, 'N');
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.StopBits, 0);
    EXPECT_NE(comm::BuildCommDCB("COM2 19200,N,8,1 ", &dcb), 0);
    EXPECT_NE(comm::BuildCommDCB("COM5 19200,N,8,1", &dcb), 0);
    EXPECT_NE(comm::BuildCommDCB(nullptr, &dcb), 0);
    EXPECT_NE(comm::BuildCommDCB("COM2 19200,N,8,1", nullptr), 0);
    // It opened nothing: the line is still free for an exclusive lock.
    EXPECT_EQ(flock(line.slave, LOCK_EX | LOCK_NB), 0);
}

TEST_F(PtyLine, RefusesNamesOtherThanTheFourPorts) {
    // COM22 and the name with a space after it would pass if only the first four characters were
    // compared.
    for (const char* name : {"COM0", "COM5", "COM22", "", "LPT1", "COM2 ", "/dev/ttyS1"})
        EXPECT_EQ(comm::OpenComm(name, 100, 100), comm::OpenBadName) << '"' << name << '"';
    EXPECT_EQ(comm::OpenComm(nullptr, 100, 100), comm::OpenBadName);
}

TEST_F(PtyLine, TellsAMissingDeviceFromSomethingThatIsNoTerminal) {
    const std::filesystem::path file = scratch / "plain";
    const int created = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(created, 0);
    close(created);
    // A path that leads through a plain file fails with another system error than a missing name
    // (ENOTDIR, not ENOENT) but counts as absent too. /dev/null is a character device like a
    // serial line, so being one is not enough to be taken for a terminal.
    const struct {
        std::string path;
        int16_t result;
    } cases[] = {{(scratch / "absent").string(), comm::OpenNoSuchDevice},
                 {(scratch / "absent" / "tty").string(), comm::OpenNoSuchDevice},
                 {(file / "tty").string(), comm::OpenNoSuchDevice},
                 {file.string(), comm::OpenNotTerminal},
                 {"/dev/null", comm::OpenNotTerminal},
                 {scratch.string(), comm::OpenNotTerminal}};
    for (const auto& c : cases) {
        // Takes effect at the next open, because the variable is read at that time and not once at
        // the start.
        setenv("ACIDCOM_COM2", c.path.c_str(), 1);
        EXPECT_EQ(Open(), c.result) << c.path;
    }
    EXPECT_EQ(std::filesystem::file_size(file), 0u) << "nothing may be written to a file that is no terminal";
}

TEST_F(PtyLine, OpensTheDeviceThroughALink) {
    const std::filesystem::path link = scratch / "usb-meter-if00";
    std::filesystem::create_symlink(line.path, link);
    setenv("ACIDCOM_COM2", link.c_str(), 1);
    const int16_t id = Open();
    ASSERT_GE(id, 0);
    line.PeerWrites("L");
    EXPECT_EQ(Read(id, 1), "L");
}

TEST_F(PtyLine, RefusesALineThatAnotherOpenHolds) {
    // flock belongs to the open file and not to the process, so a second open of the path stands
    // in for another program, even within this one.
    const int other = open(line.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Open(), comm::OpenBusy);

    ASSERT_EQ(flock(other, LOCK_UN), 0);
    const int16_t id = Open();
    EXPECT_GE(id, 0);
    close(other);
}

TEST_F(PtyLine, RefusesASecondOpenOfTheSamePortUntilItIsClosed) {
    const int16_t first = Open();
    ASSERT_GE(first, 0);
    EXPECT_EQ(Open(), comm::OpenBusy);
    // The refused open left the first one working.
    line.PeerWrites("k");
    EXPECT_EQ(Read(first, 1), "k");

    ASSERT_EQ(comm::CloseComm(first), 0);
    const int16_t second = Open();
    ASSERT_GE(second, 0);
    line.PeerWrites("m");
    EXPECT_EQ(Read(second, 1), "m");
}

TEST_F(PtyLine, RefusesAUserWithoutPermission) {
    // Mode 0 shuts out the owner too, so the child has to change its user only when it runs as
    // root.
    ASSERT_EQ(chmod(line.path.c_str(), 0), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root opens anything; a user without rights on the device is what this is about.
        constexpr uid_t Nobody = 65534;
        // The order matters: once the user is given up, the process may no longer change its
        // groups. The change cannot be undone, which is why it is made in a child.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
            _exit(1);
        // An exit status holds 0 to 255 and a failed open is negative, so 128 is added: -3 would
        // arrive as 125, and an open that succeeded as 128 or more. _exit leaves the test
        // program's own exit handlers to the parent.
        _exit(128 + comm::OpenComm("COM2", 100, 100));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + comm::OpenNoPermission);
}

TEST(CommPosix, AHangUpDoesNotEndAProgramWithoutControllingTerminal) {
    // The child serves two ends: setsid fails in the leader of a process group, which a newly
    // forked process is not, and a SIGHUP would end the child without taking the tests along.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new session has no controlling terminal: the first terminal it
        // opens without O_NOCTTY becomes one, and its hang-up sends SIGHUP.
        setsid();
        Pty line;
        setenv("ACIDCOM_COM3", line.path.c_str(), 1);
        const int16_t id = comm::OpenComm("COM3", 100, 100);
        if (id < 0)
            _exit(2);
        line.CloseMaster();
        comm::COMSTAT stat{};
        // Status 0 means that the hang-up was survived and also reported by the check; 3 means
        // survived but unnoticed, and 2 that the line did not open.
        _exit(comm::GetCommError(id, &stat) != 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PtyLine, ReleaseAllDevicesFreesEveryHeldLine) {
    Pty second;
    ASSERT_FALSE(second.path.empty());
    setenv("ACIDCOM_COM4", second.path.c_str(), 1);
    const int16_t two = Open();
    const int16_t four = comm::OpenComm("COM4", 100, 100);
    ASSERT_GE(two, 0);
    ASSERT_GE(four, 0);
    EXPECT_NE(two, four);

    comm::ReleaseAllDevices();
    // TearDown clears the variable of COM2 only.
    unsetenv("ACIDCOM_COM4");
    comm::COMSTAT stat{};
    EXPECT_NE(comm::GetCommError(two, &stat), 0);
    EXPECT_NE(comm::GetCommError(four, &stat), 0);
    for (const Pty* pty : {&line, &second}) {
        const int other = open(pty->path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(other, 0);
        EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << pty->path << " is still held";
        // Closing gives up the test's own lock; otherwise the open at the end would find the line
        // busy.
        close(other);
    }
    EXPECT_GE(Open(), 0);
}

TEST(CommPosix, MapsPortsToTheirVariableOrToTheFirstSerialLines) {
    const struct {
        const char* name;
        const char* variable;
        const char* fallback;
    } ports[] = {{"COM1", "ACIDCOM_COM1", "/dev/ttyS0"},
                 {"COM2", "ACIDCOM_COM2", "/dev/ttyS1"},
                 {"COM3", "ACIDCOM_COM3", "/dev/ttyS2"},
                 {"COM4", "ACIDCOM_COM4", "/dev/ttyS3"}};
    for (const auto& port : ports) {
        unsetenv(port.variable);
        EXPECT_STREQ(comm::DevicePath(port.name), port.fallback);
        setenv(port.variable, "", 1);
        EXPECT_STREQ(comm::DevicePath(port.name), port.fallback) << "an empty variable counts as unset";
        setenv(port.variable, "/dev/serial/by-id/usb-meter", 1);
        EXPECT_STREQ(comm::DevicePath(port.name), "/dev/serial/by-id/usb-meter");
        unsetenv(port.variable);
        // The digit after COM: for "COM2", '2' - '0' gives 2.
        const int number = port.name[3] - '0';
        EXPECT_STREQ(comm::DeviceMapVariable(number), port.variable);
        // Works by setting the port's environment variable, as the getenv below shows, so it
        // replaces whatever the variable held before.
        ASSERT_TRUE(comm::PointPortAt(number, "socket://lab-box:4001"));
        EXPECT_STREQ(std::getenv(port.variable), "socket://lab-box:4001");
        EXPECT_STREQ(comm::DevicePath(port.name), "socket://lab-box:4001");
        EXPECT_TRUE(comm::PortMappedByEnvironment(number));
        unsetenv(port.variable);
        EXPECT_FALSE(comm::PortMappedByEnvironment(number));
    }
    // The numbers next to the valid range of 1 to 4 on either side, and a negative one.
    for (int outside : {0, 5, -1}) {
        EXPECT_EQ(comm::DeviceMapVariable(outside), nullptr) << outside;
        EXPECT_EQ(comm::DeviceOfPort(outside), nullptr) << outside;
        EXPECT_FALSE(comm::PointPortAt(outside, "/dev/ttyUSB0")) << outside;
    }
    setenv("ACIDCOM_COM2", "/dev/ttyUSB0", 1);
    EXPECT_STREQ(comm::DevicePath("COM1"), "/dev/ttyS0") << "each port reads its own variable";
    unsetenv("ACIDCOM_COM2");
    EXPECT_EQ(comm::DevicePath("COM5"), nullptr);
    EXPECT_EQ(comm::DevicePath("ttyS1"), nullptr);
    EXPECT_EQ(comm::DevicePath(nullptr), nullptr);
}

// Checks of a line input that starts now with the given limit.
int16_t OpenWithDeadline(uint32_t limitMs) {
    const int16_t id = comm::OpenComm("COM2", 100, 100);
    if (id >= 0)
        comm::SetCommDeadline(id, comm::GetTickCount(), limitMs);
    return id;
}

TEST_F(PtyLine, ChecksAnswerAtOnceWithoutADeadlineAndAfterItIsCleared) {
    // The limit is far beyond the 5 seconds allowed below, so a deadline that outlived the
    // clearing would show as a check waiting for input.
    const int16_t id = OpenWithDeadline(20'000);
    ASSERT_GE(id, 0);
    comm::ClearCommDeadline(id);
    const auto start = Clock::now();
    for (int check = 0; check < 50; ++check)
        EXPECT_EQ(Status(id).cbInQue, 0);
    // Fifty waits of any length the backend might choose would take seconds.
    EXPECT_LT(MsSince(start), 5'000.0);
}

TEST_F(PtyLine, ChecksBetweenBytesAndAfterAReadDoNotWaitForInput) {
    const int16_t id = OpenWithDeadline(20'000);
    ASSERT_GE(id, 0);
    line.PeerWrites("\b");
    const auto start = Clock::now();
    EXPECT_EQ(Status(id).cbInQue, 1);
    EXPECT_EQ(Read(id, 1), "\b");
    // The check before a bell, and the ones between the bytes of an echo.
    EXPECT_EQ(Status(id).cbInQue, 0);
    EXPECT_EQ(comm::TransmitCommChar(id, '\a'), 0);
    EXPECT_EQ(Status(id).cbInQue, 0);
    EXPECT_EQ(comm::TransmitCommChar(id, 'x'), 0);
    // The peer sends nothing after the first byte, so a check that waited would go on towards the
    // 20 second deadline and pass this bound.
    EXPECT_LT(MsSince(start), 10'000.0) << "a check waited for the peer";
    comm::ClearCommDeadline(id);
    EXPECT_EQ(Status(id).cbOutQue, 0) << "held bytes written by the next check";
    EXPECT_EQ(line.PeerReads(2), "\ax");
}

TEST_F(PtyLine, FullTransmitQueueThatNeverDrainsBringsTheLineDownAtTheDeadline) {
    const int16_t id = OpenWithDeadline(300);
    ASSERT_GE(id, 0);
    // The peer reads nothing: the pseudo-terminal's buffer fills, then ours.
    // Each check comes right after a byte handed over, so none waits for input.
    comm::COMSTAT stat{};
    int16_t status = 0;
    size_t handed = 0;
    const auto start = Clock::now();
    do {
        // Hands over a byte only while the last check showed room in the queue of 100. Once it is
        // full the loop just checks, until the line goes down or the 10 seconds that keep a
        // failing test from running for ever are over.
        if (stat.cbOutQue < 100 && comm::TransmitCommChar(id, 'z') == 0)
            ++handed;
    } while ((status = comm::GetCommError(id, &stat)) == 0 && MsSince(start) < 10'000.0);
    EXPECT_EQ(status, comm::LineDown);
    EXPECT_GT(handed, 100u) << "the kernel took the first bytes";
    EXPECT_LT(MsSince(start), 5'000.0);
    EXPECT_NE(comm::TransmitCommChar(id, 'z'), 0);
}

TEST(CommPosix, TickCountIsTheMonotonicClockInMilliseconds) {
    const auto MonotonicMs = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Rounded down to whole milliseconds before the cut to 32 bits, which wraps after about
        // 49.7 days.
        return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                     static_cast<uint64_t>(now.tv_nsec) / 1'000'000u);
    };
    const uint32_t before = MonotonicMs();
    const uint32_t tick = comm::GetTickCount();
    const uint32_t after = MonotonicMs();
    // Unsigned differences stay right across a wrap: from 4294967290 to 2 is 8. A tick earlier
    // than before would give a huge number and fail, so this one comparison checks both ends.
    EXPECT_LE(tick - before, after - before);

    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
    const uint32_t later = comm::GetTickCount();
    // Rounding down cannot lose a millisecond here: a tick taken at 5.9 reads 5, and 20 ms later,
    // at 25.9, the clock reads 25.
    EXPECT_GE(later - tick, 20u);
    EXPECT_LT(later - tick, 2000u);
}

} // namespace
