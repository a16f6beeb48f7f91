// SPDX-License-Identifier: MIT
#include "pty_holder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// The pseudo-terminal number that the master descriptor fd of the process
// in procDir serves, from its fdinfo; -1 when fd is no master.
int TtyIndexOf(const std::filesystem::path& procDir, const std::string& fd) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(procDir / "fd" / fd, error).string();
    if (error || std::filesystem::path(target).filename() != "ptmx")
        return -1;
    std::ifstream info(procDir / "fdinfo" / fd);
    std::string key;
    while (info >> key) {
        if (key == "tty-index:") {
            int index = -1;
            info >> index;
            return index;
        }
    }
    return -1;
}

} // namespace

std::string PtyMasterHolder(const std::string& path) {
    const std::string prefix = "/dev/pts/";
    if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size() ||
        path.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
        return {};
    const int index = std::stoi(path.substr(prefix.size()));
    // A pty number freed by a simulator that was killed may be ours now: we are no holder of our own.
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        std::error_code unreadable; // another user's process, or one that just ended
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
            if (TtyIndexOf(process.path(), fd.path().filename().string()) == index) {
                std::string name;
                std::getline(std::ifstream(process.path() / "comm"), name);
                return pid + " (" + name + ")";
            }
        }
    }
    return {};
}
