#include "pyserial_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// The number after "key": in a JSON line of the script's fixed form.
bool NumberField(const std::string& line, const char* key, double& value) {
    const std::string tag = std::string("\"") + key + "\": ";
    const std::size_t at = line.find(tag);
    if (at == std::string::npos)
        return false;
    const char* start = line.c_str() + at + tag.size();
    char* end = nullptr;
    value = std::strtod(start, &end);
    return end != start;
}

// The reply as the script printed it with json.dumps: a plain string, since
// the expected replies need no escapes.
bool ReplyIs(const std::string& line, const std::string& expected) {
    return line.find("\"reply\": \"" + expected + "\"}") != std::string::npos;
}

} // namespace

PyserialClient::PyserialClient(const std::string& python, const std::string& script, const std::string& device) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        startError_ = std::string("cannot make a pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<char*> argv{const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                            const_cast<char*>("--on-request"), const_cast<char*>(device.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (failed != 0) {
        startError_ = "cannot run " + python + ": " + std::strerror(failed);
        close(in[1]);
        close(out[0]);
        return;
    }
    // A script that has ended must not end this program with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    pid_ = pid;
    requests_ = in[1];
    results_ = fdopen(out[0], "r");
}

PyserialClient::~PyserialClient() {
    if (requests_ >= 0)
        close(requests_); // the end of its input ends the script
    if (results_)
        std::fclose(results_);
    if (pid_ > 0)
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
}

bool PyserialClient::Run(const std::string& expected, Dialogue& dialogue, std::string& error) {
    if (!startError_.empty()) {
        error = startError_;
        return false;
    }
    char* line = nullptr;
    std::size_t size = 0;
    const bool asked = write(requests_, "\n", 1) == 1;
    const bool read = asked && getline(&line, &size, results_) > 0;
    const std::string result = read ? line : "";
    std::free(line);
    if (!read || !NumberField(result, "wall_ms", dialogue.wallMs) || !NumberField(result, "cpu_ms", dialogue.cpuMs)) {
        error = "the pyserial dialogue gave no result" + (result.empty() ? std::string() : ": " + result);
        return false;
    }
    dialogue.answered = ReplyIs(result, expected);
    return true;
}
