// SPDX-License-Identifier: MIT
// The meter-sim program as a user runs it: options, the device path on
// stdout, a clean end on SIGTERM, messages and exit codes on failure.
#include "lock_holders.h"
#include "pty_holder.h"
#include <cstdlib>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// stdoutPath: a file that takes the output in place of a pipe; closed: a
// standard descriptor that the program starts without.
Program Spawn(const std::vector<std::string>& options, const char* stdoutPath = nullptr, int closed = -1) {
    std::vector<std::string> words{METER_SIM_PATH};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    Program program;
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return program;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath != nullptr)
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (closed >= 0)
        posix_spawn_file_actions_addclose(&actions, closed);
    if (posix_spawn(&program.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot run " << argv[0];
        program.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    program.out = out[0];
    program.err = err[0];
    return program;
}

// What comes on the pipe until it closes, or up to the first newline.
std::string ReadPipe(int fd, bool lineOnly, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = Clock::now() + limit;
    std::string text;
    char byte;
    while (!(lineOnly && !text.empty() && text.back() == '\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd in{fd, POLLIN, 0};
        if (left <= 0 || poll(&in, 1, static_cast<int>(left)) <= 0 || read(fd, &byte, 1) != 1)
            break;
        text += byte;
    }
    return text;
}

int Wait(Program& program) {
    int status = 0;
    waitpid(program.pid, &status, 0);
    close(program.out);
    close(program.err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Finished {
    int code;
    std::string out;
    std::string err;
};

Finished RunToEnd(const std::vector<std::string>& options, const char* stdoutPath = nullptr) {
    Program program = Spawn(options, stdoutPath);
    if (program.pid < 0)
        return {-1, "", ""};
    std::string out = ReadPipe(program.out, false);
    std::string err = ReadPipe(program.err, false);
    return {Wait(program), out, err};
}

std::filesystem::path ScratchFolder() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("meter_sim_program_" + std::to_string(getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(MeterSimProgram, PrintsTheDeviceAndLinkAnswersAndEndsCleanlyOnSigterm) {
    const auto folder = ScratchFolder();
    const std::string link = folder / "meter";
    Program program = Spawn({"--ph", "4.01", "--fault", "overlong", "--link", link});
    ASSERT_GT(program.pid, 0);

    std::string device = ReadPipe(program.out, true);
    std::string linkLine = ReadPipe(program.out, true);
    ASSERT_FALSE(device.empty());
    device.pop_back();
    EXPECT_EQ(linkLine, link + "\n");
    EXPECT_EQ(std::filesystem::read_symlink(link), device);

    const int client = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(client, 0);
    ASSERT_EQ(write(client, "?RD pH\r", 7), 7);
    std::string reply;
    char byte;
    while ((reply.empty() || reply.back() != '\r') && read(client, &byte, 1) == 1)
        reply += byte;
    EXPECT_EQ(reply.substr(0, 9), "pH  4.01 ");
    close(client);

    kill(program.pid, SIGTERM);
    EXPECT_EQ(ReadPipe(program.err, false), "");
    EXPECT_EQ(Wait(program), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    std::filesystem::remove_all(folder);
}

// Started without stdin, stdout or stderr ("<&-"), the simulator's terminal
// would take that number, and the device path printed on stdout would reach
// the reader as bytes from the meter.
TEST(MeterSimProgram, AClosedStandardStreamSendsNothingToTheReader) {
    const auto folder = ScratchFolder();
    const std::string link = folder / "meter";
    for (const int stream : {0, 1, 2}) {
        SCOPED_TRACE(stream);
        Program program = Spawn({"--link", link}, nullptr, stream);
        ASSERT_GT(program.pid, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!std::filesystem::is_symlink(link) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int client = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(client, 0);
        ASSERT_EQ(write(client, "?RD mV\r", 7), 7);
        std::string reply;
        char byte;
        while ((reply.empty() || reply.back() != '\r') && read(client, &byte, 1) == 1)
            reply += byte;
        EXPECT_EQ(reply, "mV  -123\r");
        close(client);
        kill(program.pid, SIGTERM);
        EXPECT_EQ(Wait(program), 0);
    }
    std::filesystem::remove_all(folder);
}

// The CPU time that the process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // After the name in parentheses: state, then 10 fields, then utime and stime.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int skipped = 0; skipped < 11; ++skipped)
        fields >> field;
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// A meter has no process on the port: the simulator holds no descriptor on
// its device, so a reader's look finds no other holder, and between readers
// (nobody has the device open) it waits for the next one without spinning.
TEST(MeterSimProgram, HoldsNoDescriptorOnItsDeviceAndIdlesBetweenReaders) {
    Program program = Spawn({});
    ASSERT_GT(program.pid, 0);
    std::string device = ReadPipe(program.out, true);
    ASSERT_FALSE(device.empty());
    device.pop_back();
    pid_t pids[2] = {};
    EXPECT_EQ(comm::OpenHolders(device.c_str(), pids, 2), 0);
    const long before = CpuTicks(program.pid);
    for (int reader = 0; reader < 3; ++reader) {
        SCOPED_TRACE(reader);
        const int client = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(client, 0);
        EXPECT_EQ(comm::OpenHolders(device.c_str(), pids, 2), 0) << "only the reader, and that is us";
        ASSERT_EQ(write(client, "?RD t\r", 6), 6);
        std::string reply;
        char byte;
        while ((reply.empty() || reply.back() != '\r') && read(client, &byte, 1) == 1)
            reply += byte;
        EXPECT_EQ(reply, "t = 25 C\r");
        close(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A simulator that polled its hung-up master would have used the whole 0.6 s.
    EXPECT_LE(CpuTicks(program.pid) - before, 10) << "the simulator spins while nobody reads";
    kill(program.pid, SIGTERM);
    EXPECT_EQ(Wait(program), 0);
}

TEST(MeterSimProgram, WrongOptionsGiveUsageOnStderrAndExitTwo) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--fault", "loud"},
                                                    {"--ph", "seven"},
                                                    {"--bogus"},
                                                    {"stray"},
                                                    {"--listen", "::1:4001"},
                                                    {"--listen", "lab-box"},
                                                    {"--listen", "127.0.0.1:65536"},
                                                    {"--listen", ":4001"}}) {
        SCOPED_TRACE(options.front());
        const Finished run = RunToEnd(options);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("meter-sim: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nTry 'meter-sim --help'.\n"), std::string::npos) << run.err;
    }
}

TEST(MeterSimProgram, HelpGoesToStdout) {
    const Finished run = RunToEnd({"--help"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("--hangup-after N"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(MeterSimProgram, HelpThatCannotBeWrittenIsAFailure) {
    const Finished run = RunToEnd({"--help"}, "/dev/full");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "meter-sim: cannot write the output: No space left on device\n");
}

TEST(MeterSimProgram, ALinkThatCannotBeMadeIsNamedAndEndsTheProgram) {
    const auto folder = ScratchFolder();
    const std::string link = folder / "no-such-folder" / "meter";
    const Finished run = RunToEnd({"--link", link});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(link), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
    std::filesystem::remove_all(folder);
}

// A pty whose master this very process holds has no other holder: a
// simulator restarted on its old link after a kill, whose new pty got the old
// number, takes the link back instead of refusing it in its own name.
TEST(MeterSimProgram, APtyOfOurOwnHasNoHolder) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string path = ptsname(master);
    EXPECT_EQ(PtyMasterHolder(path), "");
    // The same pty held by another process is named.
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    close(master);
    EXPECT_EQ(PtyMasterHolder(path).rfind(std::to_string(child) + " (", 0), 0u) << PtyMasterHolder(path);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace
