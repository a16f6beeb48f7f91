// SPDX-License-Identifier: MIT
#include "device_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// True when some socket listens on 127.0.0.1 at the port: the kernel's own
// table, so that looking does not make a connection of its own.
bool ListeningAt(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (fields >> slot >> local >> remote >> state && local == wanted && state == "0A")
            return true;
    }
    return false;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket listening on loopback at a port that the system picks; with
// receiveBuffer, the connections it accepts take no more than that many bytes.
int Listen(bool ipv6, int backlog, uint16_t& port, int receiveBuffer = 0) {
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (ipv6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        size = sizeof v6;
    } else {
        reinterpret_cast<sockaddr_in&>(storage) = Loopback(0);
        size = sizeof(sockaddr_in);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                      : reinterpret_cast<sockaddr_in&>(storage).sin_port);
    return fd;
}

} // namespace

const char* SchemeOf(ServerMode mode) { return mode == ServerMode::Raw ? "socket" : "rfc2217"; }

void PrintTo(ServerMode mode, std::ostream* out) { *out << SchemeOf(mode); }

uint16_t UnusedPort() {
    uint16_t port = 0;
    const int fd = Listen(false, 1, port);
    if (fd >= 0)
        close(fd);
    return port;
}

bool StartDeviceServer(const std::string& device, ServerMode mode, DeviceServer& server, std::string& error,
                       bool charDelay) {
    if (std::string(SER2NET_PATH).empty()) {
        error = "ser2net not found: scripts/install-deps.sh installs it";
        return false;
    }
    // A port picked free may be taken by another test before ser2net binds it: then try another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint16_t port = UnusedPort();
        const std::string accepter =
            std::string(mode == ServerMode::Raw ? "" : "telnet(rfc2217),") + "tcp,127.0.0.1," + std::to_string(port);
        // -Y takes the configuration line by line, '#' standing for a line break.
        // Each reading connects anew: the connection still closing gives way to it.
        const std::string config = "connection: &meter#  accepter: " + accepter + "#  connector: serialdev," + device +
                                   ",9600n81,local#  options:#    chardelay: " + (charDelay ? "true" : "false") +
                                   "#    kickolduser: true";
        if (!StartChild({SER2NET_PATH, "-n", "-u", "-Y", config}, server.process, error))
            return false;
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end && !ListeningAt(port))
            poll(nullptr, 0, 5);
        if (ListeningAt(port)) {
            server.port = port;
            return true;
        }
        EndChild(server.process, SIGTERM);
    }
    error = "ser2net does not listen on 127.0.0.1";
    return false;
}

void StopDeviceServer(DeviceServer& server) {
    if (server.process.pid > 0) {
        kill(server.process.pid, SIGTERM);
        // A server that closes a terminal whose output has not drained waits
        // for it up to the terminal's closing wait (30 s): it is not waited for.
        const auto giveUp = Clock::now() + std::chrono::seconds(2);
        int status = 0;
        pid_t ended = 0;
        while (Clock::now() < giveUp && (ended = waitpid(server.process.pid, &status, WNOHANG)) == 0)
            poll(nullptr, 0, 5);
        // Reaped: its pid is no longer ours to signal.
        if (ended == server.process.pid)
            server.process.pid = -1;
        EndChild(server.process, SIGKILL);
    }
    server = DeviceServer{};
}

ScriptedPeer::ScriptedPeer(PeerBehaviour behaviour, std::string reply, bool ipv6)
    : behaviour_(behaviour), reply_(std::move(reply)) {
    // A deaf peer's small buffer fills with the first few kilobytes.
    constexpr int DeafBuffer = 4096;
    listener_ = Listen(ipv6, 8, port_, behaviour_ == PeerBehaviour::Deaf ? DeafBuffer : 0);
    if (listener_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) {
        if (listener_ >= 0)
            close(listener_);
        listener_ = -1;
        return;
    }
    thread_ = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    if (thread_.joinable()) {
        const char stop = 1;
        (void)!write(stop_[1], &stop, 1);
        thread_.join();
    }
    for (const int fd : {listener_, stop_[0], stop_[1]})
        if (fd >= 0)
            close(fd);
}

std::string ScriptedPeer::Received() {
    std::lock_guard guard(lock_);
    return received_;
}

// One connection at a time, as a device server serves one client.
void ScriptedPeer::Serve() {
    int connection = -1;
    bool answered = false;
    for (;;) {
        const bool listening = connection < 0 || behaviour_ == PeerBehaviour::Deaf;
        pollfd fds[2] = {{stop_[0], POLLIN, 0}, {listening ? listener_ : connection, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents != 0)
            break;
        if (fds[1].revents == 0)
            continue;
        if (listening) {
            if (connection >= 0)
                close(connection);
            connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            answered = false;
            if (connection >= 0 && (++connections_ == 1 || behaviour_ == PeerBehaviour::Refuse) &&
                (behaviour_ == PeerBehaviour::RefuseFirst || behaviour_ == PeerBehaviour::Refuse)) {
                close(connection);
                connection = -1;
            }
            continue;
        }
        char bytes[256];
        const ssize_t count = read(connection, bytes, sizeof bytes);
        if (count <= 0) {
            close(connection);
            connection = -1;
            continue;
        }
        {
            std::lock_guard guard(lock_);
            received_.append(bytes, static_cast<size_t>(count));
        }
        const bool commandEnded = std::string(bytes, static_cast<size_t>(count)).find('\r') != std::string::npos;
        if (!commandEnded || behaviour_ == PeerBehaviour::Silent)
            continue;
        if (behaviour_ == PeerBehaviour::Reply || behaviour_ == PeerBehaviour::RefuseFirst) {
            (void)!write(connection, reply_.data(), reply_.size());
        } else if (!answered) {
            answered = true;
            (void)!write(connection, reply_.data(), reply_.size() / 2);
            close(connection);
            connection = -1;
        }
    }
    if (connection >= 0)
        close(connection);
}

FullListener::FullListener() {
    listener_ = Listen(false, 0, port_);
    if (listener_ < 0)
        return;
    // With a backlog of 0 the kernel queues one connection; past that it drops
    // the handshakes. The fillers take the queue; a filler left hanging shows
    // that it is full.
    const sockaddr_in address = Loopback(port_);
    for (int& filler : fillers_) {
        filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (filler < 0)
            return;
        if (connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            continue;
        pollfd done{filler, POLLOUT, 0};
        if (poll(&done, 1, 200) == 0) {
            ready_ = true;
            return;
        }
    }
}

FullListener::~FullListener() {
    for (const int fd : fillers_)
        if (fd >= 0)
            close(fd);
    if (listener_ >= 0)
        close(listener_);
}
