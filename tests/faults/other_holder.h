// SPDX-License-Identifier: MIT
// Another program on the meter's device, for the tests: a child process
// that holds it the way terminal programs do, from the constructor to the
// destructor.
#pragma once

#include <sys/types.h>

#include <string>

enum class HoldBy {
    Lock,           // open, with the flock that the driver takes
    OpenDescriptor, // open without any lock: screen, a pyserial script
    LockFile,       // a UUCP lock file naming it (minicom, cu), the device not even open
    StaleLockFile,  // a lock file naming a process that has ended: no holder at all
    EndedLocker,    // open, with a flock taken by a child that has ended since
};

class OtherHolder {
  public:
    OtherHolder(const std::string& device, HoldBy how);
    ~OtherHolder();
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;

    // The holding process; 0 for a stale lock file, -1 when it could not be set up.
    pid_t Pid() const { return pid_; }
    // Why it could not be set up; empty when it holds as asked.
    const std::string& Error() const { return error_; }

  private:
    pid_t pid_ = -1;
    std::string lockFile_; // the lock file written, removed at the end
    std::string error_;
};

// The UUCP lock file that terminal programs write for the device: LCK..NAME
// in the first of the system's lock folders that this user may write to;
// empty when there is none.
std::string LockFileOf(const std::string& device);
