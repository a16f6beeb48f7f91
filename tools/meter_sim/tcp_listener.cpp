// SPDX-License-Identifier: MIT
// A raw TCP listener in front of a serial device: bytes from the client go
// to the device, bytes from the device go to the client, nothing is added or
// taken away. What one side will not take yet waits, and that side is read no
// further until it has gone, so a meter that floods cannot fill memory.
#include "tcp_listener.h"
#include "errno_text.h"
#include "listen_address.h"
#include "thread_stop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

struct TcpListener {
    int listener = -1;
    int stopPipe[2] = {-1, -1};
    int device = -1; // held from start to stop, so that a client need not wait for it to open
    std::string url;
    std::thread thread;
};

namespace {

constexpr int Backlog = 8;
constexpr std::size_t ChunkBytes = 4096;

// Hands over what the descriptor takes now; false when it failed.
bool WriteSome(int fd, std::string& pending, bool socket) {
    while (!pending.empty()) {
        const ssize_t written =
            socket ? send(fd, pending.data(), pending.size(), MSG_NOSIGNAL) : write(fd, pending.data(), pending.size());
        if (written < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        pending.erase(0, static_cast<std::size_t>(written));
    }
    return true;
}

// Takes what arrived into pending; false when the other end is gone.
bool ReadSome(int fd, std::string& pending) {
    char bytes[ChunkBytes];
    const ssize_t count = read(fd, bytes, sizeof bytes);
    if (count > 0)
        pending.append(bytes, static_cast<std::size_t>(count));
    // A pty slave whose master has gone reads EIO; a socket whose peer closed reads 0.
    return count > 0 || (count < 0 && (errno == EAGAIN || errno == EINTR));
}

// Carries bytes both ways until either side ends. Returns true when the
// listener is being stopped.
bool Bridge(TcpListener* listener, int client) {
    const int device = listener->device;
    // What the meter said while nobody listened belongs to no one.
    tcflush(device, TCIFLUSH);
    std::string toDevice, toClient;
    bool stopping = false;
    for (;;) {
        pollfd fds[3] = {
            {client, static_cast<short>((toDevice.empty() ? POLLIN : 0) | (toClient.empty() ? 0 : POLLOUT)), 0},
            {device, static_cast<short>((toClient.empty() ? POLLIN : 0) | (toDevice.empty() ? 0 : POLLOUT)), 0},
            {listener->stopPipe[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents != 0) {
            stopping = true;
            break;
        }
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL))
            break;
        if ((fds[0].revents & POLLIN) && (!ReadSome(client, toDevice) || !WriteSome(device, toDevice, false)))
            break;
        if ((fds[1].revents & POLLIN) && (!ReadSome(device, toClient) || !WriteSome(client, toClient, true)))
            break;
        if ((fds[0].revents & POLLOUT) && !WriteSome(client, toClient, true))
            break;
        if ((fds[1].revents & POLLOUT) && !WriteSome(device, toDevice, false))
            break;
    }
    return stopping;
}

void Serve(TcpListener* listener) {
    for (;;) {
        pollfd fds[2] = {{listener->listener, POLLIN, 0}, {listener->stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        const int client = accept4(listener->listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // A command is a few bytes, answered at once: no waiting to fill a segment.
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const bool stopping = Bridge(listener, client);
        close(client);
        if (stopping)
            return;
    }
}

std::string UrlOf(const sockaddr_storage& bound) {
    char host[INET6_ADDRSTRLEN] = "";
    uint16_t port = 0;
    if (bound.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(bound);
        inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        port = ntohs(v6.sin6_port);
        return "socket://[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(bound);
    inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    port = ntohs(v4.sin_port);
    return "socket://" + std::string(host) + ":" + std::to_string(port);
}

// Listens at the first of the host's addresses that can be bound.
bool Listen(TcpListener* listener, const std::string& host, uint16_t port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        error = "cannot look up " + host + ": " + gai_strerror(status);
        return false;
    }
    error = "no address of " + host + " to listen at";
    for (const addrinfo* at = found; at; at = at->ai_next) {
        const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        const int on = 1;
        if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            bind(fd, at->ai_addr, at->ai_addrlen) == 0 && listen(fd, Backlog) == 0) {
            listener->listener = fd;
            break;
        }
        error = SystemError("cannot listen at " + host + ":" + std::to_string(port));
        if (fd >= 0)
            close(fd);
    }
    freeaddrinfo(found);
    if (listener->listener < 0)
        return false;
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (getsockname(listener->listener, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        error = SystemError("cannot tell the port listened at");
        return false;
    }
    listener->url = UrlOf(bound);
    return true;
}

void Release(TcpListener* listener) {
    for (const int fd : {listener->listener, listener->device, listener->stopPipe[0], listener->stopPipe[1]})
        if (fd >= 0)
            close(fd);
    delete listener;
}

} // namespace

TcpListener* StartTcpListener(const std::string& address, const std::string& devicePath, std::string& error) {
    std::string host;
    uint16_t port = 0;
    error = SplitListenAddress(address, host, port);
    if (!error.empty())
        return nullptr;
    auto* listener = new TcpListener;
    listener->device = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (listener->device < 0 || pipe2(listener->stopPipe, O_CLOEXEC) != 0) {
        error = SystemError(listener->device < 0 ? "cannot open " + devicePath : std::string("cannot make a pipe"));
        Release(listener);
        return nullptr;
    }
    if (!Listen(listener, host, port, error)) {
        Release(listener);
        return nullptr;
    }
    try {
        listener->thread = std::thread(Serve, listener);
    } catch (const std::system_error& failure) {
        error = std::string("cannot start the listener's thread: ") + failure.what();
        Release(listener);
        return nullptr;
    }
    return listener;
}

std::string ListenerUrl(const TcpListener* listener) { return listener->url; }

void StopTcpListener(TcpListener* listener) {
    if (!listener)
        return;
    StopThread(listener->stopPipe[1], listener->thread);
    Release(listener);
}
