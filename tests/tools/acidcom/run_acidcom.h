// SPDX-License-Identifier: MIT
// Runs the acidcom program as a user would, and collects what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct RunResult {
    int status = -1; // exit status; 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

struct RunSettings {
    std::string program;                                          // the acidcom to run; empty: the one just built
    std::vector<std::pair<std::string, std::string>> environment; // added to the test's own
    std::string stdoutPath; // when not empty: stdout goes to this file (/dev/full, say), not to RunResult::out
    std::string stderrPath; // the same for stderr and RunResult::err
    int closedStream = -1;  // a standard descriptor (0, 1 or 2) that acidcom is started without
};

// Settings that add these variables to the environment.
RunSettings WithEnvironment(std::vector<std::pair<std::string, std::string>> environment);

struct Running {
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
};

// Starts acidcom with the arguments (without the program name).
Running StartAcidcom(const std::vector<std::string>& arguments, const RunSettings& settings = {});

// Collects the output of a started acidcom until it ends; kills it when it
// runs longer than timeoutMs.
RunResult FinishAcidcom(Running& running, int timeoutMs = 20000);

// Starts and finishes.
RunResult RunAcidcom(const std::vector<std::string>& arguments, const RunSettings& settings = {});

// Runs the output inspector script (python3) on a file or on text given on
// its standard input; returns what it printed.
RunResult Inspect(const std::vector<std::string>& arguments, const std::string& input = {});

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// A fresh folder for one test, removed with its files at the end of the test.
struct ScratchFolder {
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// acidcom copied into the folder's bin/, laid out as an installation is: the
// settings that run the copy, and the library folder beside bin/ where it
// looks for drivers and plug-ins (not made).
struct InstalledCopy {
    RunSettings settings;
    std::string libraryFolder;
};
InstalledCopy CopyAcidcomInto(const ScratchFolder& folder);

std::string ReadWholeFile(const std::string& path);

// The name of the test program as /proc/PID/comm shows it.
std::string OwnProgramName();
