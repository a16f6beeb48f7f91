// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Runs a program as a child behind two pipes and talks to it line by line. StartChild spawns it
// and keeps our pipe ends in ChildProcess, SendLine and ReceiveLine use them, and EndChild closes
// them, waits for the child and resets the struct. The pipes are close-on-exec, so the program
// gets only the copies made on descriptors 0 and 1 and sees the end of its input once we close our
// end.
bool StartChild(const std::vector<std::string>& argv, ChildProcess& child, std::string& error) {
    child = ChildProcess{};
    // A child that ended early must fail the write, not end this process.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int failure = posix_spawn(&child.pid, words[0], &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While we held the child's writing end open, reading its output would never meet the end.
    close(in[0]);
    close(out[1]);
    child.in = in[1];
    child.out = out[0];
    if (failure != 0) {
        error = "cannot run " + argv[0] + ": " + std::strerror(failure);
        // With no valid pid, EndChild closes the pipes and waits for nothing.
        child.pid = -1;
        EndChild(child, 0);
        return false;
    }
    return true;
}

bool SendLine(ChildProcess& child, const std::string& line) {
    const std::string bytes = line + '\n';
    std::size_t sent = 0;
    // A write may take only part of a long line, so the rest is sent from where it stopped.
    while (sent < bytes.size()) {
        const ssize_t written = write(child.in, bytes.data() + sent, bytes.size() - sent);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

bool ReceiveLine(ChildProcess& child, std::string& line, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    line.clear();
    // One byte at a time, so that nothing after the newline is taken from the pipe.
    for (char byte;;) {
        // Worked out anew for each byte, so the limit covers the whole line.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{child.out, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0 || read(child.out, &byte, 1) != 1)
            return false;
        if (byte == '\n')
            return true;
        line += byte;
    }
}

int EndChild(ChildProcess& child, int signal) {
    // Closed before the wait, so a child that reads until its input ends can finish without a
    // signal.
    for (const int fd : {child.in, child.out})
        if (fd >= 0)
            close(fd);
    int status = 0;
    const bool started = child.pid > 0;
    if (started && signal != 0)
        kill(child.pid, signal);
    while (started && waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child = ChildProcess{};
    if (!started)
        return -1;
    // A child ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string DescriptorsOfAProgramStartedNow() {
    ChildProcess child;
    std::string error;
    if (!StartChild({"/bin/ls", "-l", "/proc/self/fd"}, child, error))
        return "";
    std::string listing;
    for (std::string line; ReceiveLine(child, line, std::chrono::seconds(5));)
        listing += line + "\n";
    EndChild(child, 0);
    return listing;
}
