// SPDX-License-Identifier: MIT
#include "device_probe.h"
#include "lock_holders.h"
#include "serial_device_posix.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// How often WatchLockHolders reads the lock table: a reading holds the lock for tens of milliseconds at least.
constexpr std::chrono::milliseconds LockLookMs{5};

// False when the process has ended: /proc/locks keeps the PID of whoever took
// a lock, even after it ended and left the descriptor to a child.
bool ProgramName(pid_t pid, std::string& name) {
    const std::string folder = "/proc/" + std::to_string(pid);
    if (access(folder.c_str(), F_OK) != 0)
        return false;
    std::ifstream comm(folder + "/comm");
    std::getline(comm, name);
    return true;
}

void AddHolder(std::vector<Holder>& holders, pid_t pid) {
    if (pid == getpid())
        return;
    for (const Holder& holder : holders) {
        if (holder.pid == pid)
            return;
    }
    std::string name;
    if (ProgramName(pid, name))
        holders.push_back({pid, name});
}

constexpr int HolderLimit = 16;

// The living programs among the first count of pids.
std::vector<Holder> LivingHolders(const pid_t pids[], int count) {
    std::vector<Holder> holders;
    for (int i = 0; i < count; ++i)
        AddHolder(holders, pids[i]);
    return holders;
}

// The living programs that hold the device's lock; locked tells whether the
// lock table shows it held at all, by them or by one that has ended.
std::vector<Holder> LockHolders(const std::string& path, bool* locked = nullptr) {
    pid_t pids[HolderLimit];
    const int count = comm::LockHolders(path.c_str(), pids, HolderLimit);
    if (locked != nullptr)
        *locked = count > 0;
    return LivingHolders(pids, count);
}

// The programs with the device open.
std::vector<Holder> OpenHolders(const std::string& path) {
    pid_t pids[HolderLimit];
    return LivingHolders(pids, comm::OpenHolders(path.c_str(), pids, HolderLimit));
}

// The programs that hold the device without its lock, as the driver's port
// sees them: by a lock file of theirs, or with the device open.
std::vector<Holder> UnlockedHolders(const std::string& path) {
    pid_t pids[HolderLimit];
    int count = comm::LockFileHolders(path.c_str(), pids, HolderLimit);
    count += comm::OpenHolders(path.c_str(), pids + count, HolderLimit - count);
    return LivingHolders(pids, count);
}

// The programs that keep a locked device from being taken. The lock table
// names who took the lock, not who merely has the device open; the
// descriptors help only when the lock is still held and the one who took it
// has ended, leaving its descriptor to a child.
std::vector<Holder> BusyHolders(const std::string& path) {
    bool locked = false;
    const std::vector<Holder> holders = LockHolders(path, &locked);
    return holders.empty() && locked ? OpenHolders(path) : holders;
}

std::string ModeText(mode_t mode) {
    std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : S_ISREG(mode) ? "-" : "?";
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    return text;
}

void DescribeOwner(const struct stat& node, DeviceReport& report) {
    const group* owningGroup = getgrgid(node.st_gid);
    const passwd* owningUser = getpwuid(node.st_uid);
    report.user = owningUser ? owningUser->pw_name : std::to_string(node.st_uid);
    report.group = owningGroup ? owningGroup->gr_name : std::to_string(node.st_gid);
    report.groupMayOpen = node.st_gid != 0 && (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    report.owner = report.user + ":" + report.group + " " + ModeText(node.st_mode);
}

// True when the user's entry in the group database lists the group but this
// process does not have it: the user joined after logging in.
bool JoinedAfterLogin(gid_t gid) {
    gid_t groups[256];
    const int count = getgroups(256, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] == gid)
            return false;
    }
    const passwd* user = getpwuid(getuid());
    if (user == nullptr)
        return false;
    gid_t listed[256];
    int listedCount = 256;
    if (getgrouplist(user->pw_name, user->pw_gid, listed, &listedCount) < 0)
        return false;
    for (int i = 0; i < listedCount; ++i) {
        if (listed[i] == gid)
            return true;
    }
    return false;
}

} // namespace

DeviceReport ProbeDevice(const std::string& path) {
    DeviceReport report;
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0) {
        report.state = DeviceState::Missing;
        report.error = errno;
        return report;
    }
    if (S_ISLNK(link.st_mode))
        report.target = LinkTarget(path);
    struct stat node {};
    if (stat(path.c_str(), &node) != 0) {
        report.state = DeviceState::DanglingLink;
        report.error = errno;
        return report;
    }
    DescribeOwner(node, report);
    termios line{};
    const int taken = comm::TakeDevice(path.c_str(), line);
    report.error = errno;
    switch (taken) {
    case comm::OpenNoSuchDevice: // the node is there, so the device behind it is not
        report.state = DeviceState::NoHardware;
        break;
    case comm::OpenNoPermission:
        report.state = DeviceState::NoPermission;
        report.groupNotInSession = JoinedAfterLogin(node.st_gid);
        break;
    case comm::OpenBusy:
        report.state = DeviceState::Busy;
        report.holders = BusyHolders(path);
        break;
    case comm::OpenNotTerminal:
        report.state = DeviceState::NotTerminal;
        break;
    case comm::OpenFailed:
        report.state = DeviceState::Failed;
        break;
    default:
        comm::ReleaseDevice(taken);
        // Held without the lock, it is busy all the same: the driver's port refuses it.
        report.holders = UnlockedHolders(path);
        report.heldWithoutLock = !report.holders.empty();
        report.state = report.heldWithoutLock ? DeviceState::Busy : DeviceState::Usable;
        report.error = report.heldWithoutLock ? EBUSY : 0;
    }
    return report;
}

std::vector<Holder> WatchLockHolders(const std::string& path, int waitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::vector<Holder> holders = LockHolders(path);
    while (holders.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(LockLookMs);
        holders = LockHolders(path);
    }
    return holders;
}

std::string LinkTarget(const std::string& path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    if (error)
        return {};
    return (fs::absolute(path, error).parent_path() / target).lexically_normal().string();
}

std::string ErrorText(const DeviceReport& report) { return std::strerror(report.error); }

const char* const UnseenHolders = "";
