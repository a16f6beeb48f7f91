// SPDX-License-Identifier: MIT
// Taking a serial device for one program, on real pseudo-terminals, and the
// causes that a failed open is told by.
#include "lock_holders.h"
#include "other_holder.h"
#include "serial_device_posix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(SerialDevice, TellsTheCauseOfAFailedOpenByItsErrno) {
    const struct {
        int error;
        int16_t cause;
    } cases[] = {
        {ENOENT, comm::OpenNoSuchDevice}, {ENOTDIR, comm::OpenNoSuchDevice}, {ENODEV, comm::OpenNoSuchDevice},
        {ENXIO, comm::OpenNoSuchDevice},  {EIO, comm::OpenNoSuchDevice},     {EACCES, comm::OpenNoPermission},
        {EPERM, comm::OpenNoPermission},  {EBUSY, comm::OpenBusy},           {ENOTTY, comm::OpenNotTerminal},
        {EINVAL, comm::OpenNotTerminal},  {EISDIR, comm::OpenNotTerminal},   {EMFILE, comm::OpenFailed},
        {ENOMEM, comm::OpenFailed},       {EINTR, comm::OpenFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comm::OpenErrorOf(c.error), c.cause) << std::strerror(c.error);
}

// A pseudo-terminal whose slave side stays open, set up as a terminal nobody
// configured: echo, line editing and CR/LF translation on.
struct CookedPty {
    int master = -1;
    int slave = -1;
    std::string path;
    CookedPty() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0)
            path = ttyname(slave);
    }
    ~CookedPty() {
        close(slave);
        close(master);
    }
    termios Settings() const {
        termios settings{};
        tcgetattr(slave, &settings);
        return settings;
    }
};

TEST(SerialDevice, TakesATerminalWithoutChangingItsSettingsAndHoldsItAgainstTheNext) {
    CookedPty pty;
    ASSERT_FALSE(pty.path.empty());
    const termios before = pty.Settings();
    ASSERT_NE(before.c_lflag & ECHO, 0u);
    termios line{};
    const int fd = comm::TakeDevice(pty.path.c_str(), line);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(std::memcmp(&line, &before, sizeof line), 0) << "line holds the settings the device had";
    const termios taken = pty.Settings();
    EXPECT_EQ(std::memcmp(&taken, &before, sizeof taken), 0) << "taking a device changes no setting";

    termios second{};
    errno = 0;
    EXPECT_EQ(comm::TakeDevice(pty.path.c_str(), second), comm::OpenBusy);
    EXPECT_EQ(errno, EWOULDBLOCK);

    comm::ReleaseDevice(fd);
    const int again = comm::TakeDevice(pty.path.c_str(), second);
    EXPECT_GE(again, 0) << "a released device can be taken again";
    if (again >= 0)
        comm::ReleaseDevice(again);
}

// A pty slave whose master never unlocked it: the node is there, nothing
// answers behind it (open fails with EIO), as for a serial port without UART.
TEST(SerialDevice, ANodeWithNothingBehindItIsNoSuchDevice) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    const std::string path = ptsname(master);
    termios line{};
    errno = 0;
    EXPECT_EQ(comm::TakeDevice(path.c_str(), line), comm::OpenNoSuchDevice);
    EXPECT_EQ(errno, EIO);
    setenv("ACIDCOM_COM3", path.c_str(), 1);
    EXPECT_EQ(comm::OpenComm("COM3", 100, 100), comm::OpenNoSuchDevice) << "the backend tells it alike";
    unsetenv("ACIDCOM_COM3");
    close(master);
}

TEST(SerialDevice, KeepsTheSystemsCauseWhenItRefusesADevice) {
    char pattern[] = "/tmp/serial_device_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string file = folder / "plain";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    const struct {
        std::string path;
        int16_t cause;
        int error;
    } cases[] = {{folder / "absent", comm::OpenNoSuchDevice, ENOENT},
                 {file + "/tty", comm::OpenNoSuchDevice, ENOTDIR},
                 {file, comm::OpenNotTerminal, ENOTTY},
                 {folder, comm::OpenNotTerminal, ENOTTY},
                 {"/dev/null", comm::OpenNotTerminal, ENOTTY}};
    for (const auto& c : cases) {
        termios line{};
        errno = 0;
        EXPECT_EQ(comm::TakeDevice(c.path.c_str(), line), c.cause) << c.path;
        EXPECT_EQ(errno, c.error) << c.path << ": " << std::strerror(errno);
    }
    std::filesystem::remove_all(folder);
}

// Another program holding the device: the lock table names it while it
// holds the flock that TakeDevice would need, and never for an fcntl lock,
// which does not keep TakeDevice out.
TEST(SerialDevice, NamesTheProgramsThatHoldItsLock) {
    CookedPty pty;
    ASSERT_FALSE(pty.path.empty());
    pid_t pids[4] = {};
    EXPECT_EQ(comm::LockHolders(pty.path.c_str(), pids, 4), 0);
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An fcntl lock first, then a flock as well.
        const int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        char step;
        if (fd < 0 || fcntl(fd, F_SETLK, &whole) != 0 || write(done[1], "f", 1) != 1 || read(go[0], &step, 1) != 1 ||
            flock(fd, LOCK_EX) != 0 || write(done[1], "l", 1) != 1 || read(go[0], &step, 1) != 1)
            _exit(1);
        _exit(0);
    }
    // Our copies of the child's ends closed, a child that fails ends every read below.
    close(done[1]);
    close(go[0]);
    char step = 0;
    ASSERT_EQ(read(done[0], &step, 1), 1);
    EXPECT_EQ(comm::LockHolders(pty.path.c_str(), pids, 4), 0) << "an fcntl lock does not keep TakeDevice out";
    termios line{};
    const int fd = comm::TakeDevice(pty.path.c_str(), line);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        comm::ReleaseDevice(fd);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    ASSERT_EQ(read(done[0], &step, 1), 1);
    ASSERT_EQ(comm::LockHolders(pty.path.c_str(), pids, 4), 1);
    EXPECT_EQ(pids[0], child);
    EXPECT_EQ(comm::LockHolders(pty.path.c_str(), pids, 0), 0) << "no more than limit";
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(go[1]);
    close(done[0]);
}

// The lock table read in pieces of a fixed buffer: a holder whose line comes
// after many others, some cut across two reads, is found all the same.
TEST(SerialDevice, FindsTheHolderOfItsLockInALongLockTable) {
    CookedPty pty;
    ASSERT_FALSE(pty.path.empty());
    char pattern[] = "/tmp/lock_table_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    // About 60 bytes a line: some pages of the table before the device's lock and after it.
    std::vector<int> others;
    const auto lockAFile = [&] {
        const std::string file = folder / std::to_string(others.size());
        const int fd = open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0 && flock(fd, LOCK_EX) == 0)
            others.push_back(fd);
    };
    for (int i = 0; i < 150; ++i)
        lockAFile();
    termios line{};
    const int fd = comm::TakeDevice(pty.path.c_str(), line);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 150; ++i)
        lockAFile();
    EXPECT_EQ(others.size(), 300u);
    pid_t pids[4] = {};
    EXPECT_EQ(comm::LockHolders(pty.path.c_str(), pids, 4), 1);
    EXPECT_EQ(pids[0], getpid());
    comm::ReleaseDevice(fd);
    EXPECT_EQ(comm::LockHolders(pty.path.c_str(), pids, 4), 0);
    for (const int other : others)
        close(other);
    std::filesystem::remove_all(folder);
}

// The pid of a UUCP lock file: ASCII decimal as minicom and cu write it
// ("%10d\n"), or the old binary int.
TEST(SerialDevice, ReadsThePidOfALockFileInBothForms) {
    const int binary = 4242;
    const std::string binaryBytes(reinterpret_cast<const char*>(&binary), sizeof binary);
    const int negative = -7;
    const struct {
        std::string bytes;
        pid_t pid; // 0: refused
    } cases[] = {
        {"      4242\n", 4242},
        {"4242", 4242},
        {"4242\n", 4242},
        {"  17  \n", 17},
        {binaryBytes, 4242},
        {"", 0},
        {"   \n", 0},
        {"0000000000\n", 0},
        {"42x\n", 0},
        {"-42\n", 0},
        {"99999999999999\n", 0},
        {"12\n34\n", 0},
        {std::string(reinterpret_cast<const char*>(&negative), sizeof negative), 0},
    };
    for (const auto& c : cases) {
        pid_t pid = 0;
        EXPECT_EQ(comm::ParseLockFilePid(c.bytes.data(), static_cast<int>(c.bytes.size()), pid), c.pid != 0)
            << testing::PrintToString(c.bytes);
        if (c.pid != 0) {
            EXPECT_EQ(pid, c.pid) << testing::PrintToString(c.bytes);
        }
    }
}

// The holders that the driver's lock does not show: another process with the
// device open, and one that a lock file names. This process is no holder of
// its own, with the device open and named by a lock file; nor is a process
// that has ended.
TEST(SerialDevice, NamesTheProgramsThatHoldItWithoutTheLock) {
    CookedPty pty;
    ASSERT_FALSE(pty.path.empty());
    pid_t pids[4] = {};
    EXPECT_EQ(comm::OpenHolders(pty.path.c_str(), pids, 4), 0) << "our own descriptors hold nothing";
    {
        const OtherHolder other(pty.path, HoldBy::OpenDescriptor);
        ASSERT_EQ(other.Error(), "");
        ASSERT_EQ(comm::OpenHolders(pty.path.c_str(), pids, 4), 1);
        EXPECT_EQ(pids[0], other.Pid());
        EXPECT_EQ(comm::OtherHolder(pty.path.c_str()), other.Pid());
        EXPECT_EQ(comm::LockFileHolders(pty.path.c_str(), pids, 4), 0);
        EXPECT_EQ(comm::LockHolders(pty.path.c_str(), pids, 4), 0);
    }
    EXPECT_EQ(comm::OpenHolders(pty.path.c_str(), pids, 4), 0);
    {
        const OtherHolder other(pty.path, HoldBy::LockFile);
        ASSERT_EQ(other.Error(), "");
        ASSERT_EQ(comm::LockFileHolders(pty.path.c_str(), pids, 4), 1);
        EXPECT_EQ(pids[0], other.Pid());
        EXPECT_EQ(comm::OtherHolder(pty.path.c_str()), other.Pid());
        EXPECT_EQ(comm::OpenHolders(pty.path.c_str(), pids, 4), 0);
    }
    {
        const OtherHolder stale(pty.path, HoldBy::StaleLockFile);
        ASSERT_EQ(stale.Error(), "");
        EXPECT_EQ(comm::LockFileHolders(pty.path.c_str(), pids, 4), 0) << "its program has ended";
    }
    const std::string file = LockFileOf(pty.path);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << file;
    const std::string ours = std::to_string(getpid()) + "\n";
    EXPECT_EQ(write(fd, ours.data(), ours.size()), static_cast<ssize_t>(ours.size()));
    close(fd);
    EXPECT_EQ(comm::LockFileHolders(pty.path.c_str(), pids, 4), 0) << "our own lock file";
    EXPECT_EQ(comm::OtherHolder(pty.path.c_str()), 0);
    unlink(file.c_str());
}

} // namespace
