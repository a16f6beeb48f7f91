// SPDX-License-Identifier: MIT
#include "run_acidcom.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Runs a program as a child process and gathers what it prints. Spawn makes the pipes, forks and
// execs; Collect drains the output until both pipes end or time runs out, then reaps the child.
// StartAcidcom and FinishAcidcom offer the two halves separately, so that a test can act in
// between, while RunAcidcom joins them and Inspect also feeds standard input. A Running must be
// collected once, since only Collect closes its descriptors and waits for the process.
extern char** environ;

namespace {

// The file that takes an output in place of its pipe, or -1 for none.
int OpenOutput(const std::string& path) {
    // The file must already exist: without O_CREAT the open fails, and that aborts the test
    // program.
    const int fd = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (!path.empty() && fd < 0)
        std::abort();
    return fd;
}

// Everything the child needs is made before fork: the test runs threads (the
// simulator's), so the child may only make system calls until it execs.
Running Spawn(const std::string& program, const std::vector<std::string>& arguments, const RunSettings& settings,
              bool feedStdin, int* stdinFd) {
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    // Inherited variables that the settings replace are left out, so each has one entry. Matching
    // with the equals sign keeps HOMEBASE when only HOME is set.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : settings.environment)
            replaced = replaced || text.rfind(name + "=", 0) == 0;
        if (!replaced)
            env.push_back(text);
    }
    for (const auto& [name, value] : settings.environment)
        env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out[2], err[2], in[2];
    // Close-on-exec keeps these ends out of other programs the test starts; a stray copy of a
    // write end would hold back the end of file that Collect waits for. The copies dup2 makes in
    // the child lack the flag and survive.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
        std::abort();
    const int file = OpenOutput(settings.stdoutPath);
    const int errFile = OpenOutput(settings.stderrPath);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(file >= 0 ? file : out[1], STDOUT_FILENO);
        dup2(errFile >= 0 ? errFile : err[1], STDERR_FILENO);
        // Must follow the dup2 calls, which would open the descriptor again.
        if (settings.closedStream >= 0)
            close(settings.closedStream);
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and stream buffers inherited
        // from the test.
        _exit(127);
    }
    // While the parent held a write end, its reads would never see end of file.
    close(out[1]);
    close(err[1]);
    close(in[0]);
    for (int fd : {file, errFile}) {
        if (fd >= 0)
            close(fd);
    }
    // Without input to feed, closing the write end gives the child an immediate end of file on
    // stdin. stdinFd may be null only in that case.
    if (feedStdin)
        *stdinFd = in[1];
    else
        close(in[1]);
    return {pid, out[0], err[0]};
}

// Both pipes are polled together, because a child blocked on a full stderr pipe would never finish
// its stdout.
RunResult Collect(Running& running, int timeoutMs) {
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{running.outFd, POLLIN, 0}, {running.errFd, POLLIN, 0}};
    std::string* targets[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(running.pid, SIGKILL);
            result.err += "\n[killed by the test: still running after " + std::to_string(timeoutMs) + " ms]";
            break;
        }
        // An interrupted poll goes round again with the time left worked out anew, so signals do
        // not extend the deadline.
        if (poll(fds, 2, static_cast<int>(left)) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A hangup is read too, since bytes may still be in the pipe; only a read that returns
            // none closes it. poll ignores the -1 that then marks the entry.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                targets[i]->append(buffer, static_cast<size_t>(count));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    int status = 0;
    waitpid(running.pid, &status, 0);
    // An exit with 3 gives 3; the SIGKILL sent at the deadline gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    running = Running{};
    return result;
}

} // namespace

RunSettings WithEnvironment(std::vector<std::pair<std::string, std::string>> environment) {
    RunSettings settings;
    settings.environment = std::move(environment);
    return settings;
}

Running StartAcidcom(const std::vector<std::string>& arguments, const RunSettings& settings) {
    return Spawn(settings.program.empty() ? ACIDCOM_EXE : settings.program, arguments, settings, false, nullptr);
}

RunResult FinishAcidcom(Running& running, int timeoutMs) { return Collect(running, timeoutMs); }

RunResult RunAcidcom(const std::vector<std::string>& arguments, const RunSettings& settings) {
    Running running = StartAcidcom(arguments, settings);
    return Collect(running, 20000);
}

RunResult Inspect(const std::vector<std::string>& arguments, const std::string& input) {
    std::vector<std::string> args{PARSE_OUTPUT_SCRIPT};
    args.insert(args.end(), arguments.begin(), arguments.end());
    int stdinFd = -1;
    Running running = Spawn(PYTHON3, args, {}, true, &stdinFd);
    // The inspector reads all of its input before it writes, so this cannot deadlock.
    size_t written = 0;
    // A write may take only part of the text, so the loop continues from the count so far.
    while (written < input.size()) {
        const ssize_t count = write(stdinFd, input.data() + written, input.size() - written);
        if (count <= 0)
            break;
        written += static_cast<size_t>(count);
    }
    // The inspector waits for this end of file before it prints, so it must come before Collect.
    close(stdinFd);
    return Collect(running, 20000);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // A final line end adds no empty line: "a\nb\n" and "a\nb" both give two.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

ScratchFolder::ScratchFolder() {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/acidcom-cli-XXXXXX";
    path = mkdtemp(pattern);
}

ScratchFolder::~ScratchFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

InstalledCopy CopyAcidcomInto(const ScratchFolder& folder) {
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::copy_file(ACIDCOM_EXE, folder / "bin/acidcom");
    InstalledCopy copy;
    copy.settings.program = folder / "bin/acidcom";
    copy.libraryFolder = folder / ACIDCOM_RELATIVE_LIBDIR;
    return copy;
}

// A file that cannot be opened reads as empty, which lets WaitForRows poll for a log that does not
// exist yet.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string OwnProgramName() {
    // Linux keeps at most 15 bytes of the name, so a longer one comes back cut.
    std::string name = ReadWholeFile("/proc/self/comm");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}
