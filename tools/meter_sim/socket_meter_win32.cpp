// SPDX-License-Identifier: MIT
#include "socket_meter.h"

#include "listen_address.h"
#include "system_text.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>

// Plays a meter over TCP on Windows: one thread accepts clients in turn, gathers each one's bytes
// into commands ended by CR and sends back the replies. Starting brings up Winsock, then the
// listener, then the thread; stopping undoes all of it and also cleans up after a start that
// failed halfway. Both threads share this struct, where the two atomics let the stopping thread
// reach a client that the serving thread is waiting on.
struct SocketMeter {
    SimConfig config;
    SOCKET listener = INVALID_SOCKET;
    std::atomic<SOCKET> client{INVALID_SOCKET};
    std::atomic<bool> stopping{false};
    std::string url;
    HANDLE server = nullptr; // the thread that serves the clients
};

namespace {

// A command line longer than this is no command of the meter's.
constexpr size_t CommandLimit = 64;

std::string SocketFailure(const std::string& what) { return what + ": " + SystemErrorText(WSAGetLastError()); }

// Answers the client's command lines (each ended by CR) until it closes.
void Answer(const SocketMeter* meter, SOCKET client) {
    std::string command;
    char bytes[256];
    for (int got; (got = recv(client, bytes, sizeof bytes, 0)) > 0;) {
        for (int i = 0; i < got; ++i) {
            if (bytes[i] != '\r') {
                // Bytes past the limit are dropped but the line goes on to its CR, so a line of 70
                // characters is judged by its first 64.
                if (command.size() < CommandLimit)
                    command += bytes[i];
                continue;
            }
            const std::string known = FormatReply(command, meter->config.ph, meter->config.mv, meter->config.celsius);
            // The configured reply stands in only for a command that FormatReply answers; one it
            // gives nothing for stays unanswered even then.
            const std::string reply = known.empty() || meter->config.reply.empty() ? known : meter->config.reply;
            command.clear();
            if (!reply.empty() && send(client, reply.data(), static_cast<int>(reply.size()), 0) < 0)
                return;
        }
    }
}

DWORD WINAPI Serve(void* argument) {
    auto* meter = static_cast<SocketMeter*>(argument);
    for (;;) {
        const SOCKET client = accept(meter->listener, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            return 0; // the listener was closed
        // The client is published before stopping is read, while StopSocketMeter sets stopping
        // before it reads client. Whichever thread comes first, either this one skips Answer or
        // the other shuts the socket down; in the reverse order both could miss, and recv would
        // wait on.
        meter->client = client;
        if (!meter->stopping)
            Answer(meter, client);
        meter->client = INVALID_SOCKET;
        closesocket(client);
    }
}

std::string UrlOf(const sockaddr_storage& bound, int size) {
    char host[NI_MAXHOST], port[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&bound), size, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    const bool v6 = bound.ss_family == AF_INET6;
    return std::string("socket://") + (v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" + port;
}

// Tries only the first address found. On failure a socket already made stays in meter->listener,
// for StopSocketMeter to close.
bool Listen(SocketMeter* meter, std::string& error) {
    std::string host;
    uint16_t port = 0;
    if (const std::string wrong = SplitListenAddress(meter->config.listenAddress, host, port); !wrong.empty()) {
        error = meter->config.listenAddress + ": " + wrong;
        return false;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        error = SocketFailure("cannot find the address " + host);
        return false;
    }
    meter->listener = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    const bool listening = meter->listener != INVALID_SOCKET &&
                           bind(meter->listener, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
                           listen(meter->listener, 1) == 0;
    freeaddrinfo(found);
    // The bound address is asked for because with port 0 the system picks the port, and the URL
    // must carry the real one.
    sockaddr_storage bound{};
    int size = sizeof bound;
    if (!listening || getsockname(meter->listener, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        error = SocketFailure("cannot listen at " + meter->config.listenAddress);
        return false;
    }
    meter->url = UrlOf(bound, size);
    return true;
}

} // namespace

SocketMeter* StartSocketMeter(const SimConfig& config, std::string& error) {
    WSADATA version;
    if (WSAStartup(MAKEWORD(2, 2), &version) != 0) {
        error = "cannot start Winsock";
        return nullptr;
    }
    auto* meter = new SocketMeter;
    meter->config = config;
    // From here on failures go through StopSocketMeter, which also pairs the successful WSAStartup
    // with its WSACleanup.
    if (!Listen(meter, error)) {
        StopSocketMeter(meter);
        return nullptr;
    }
    meter->server = CreateThread(nullptr, 0, Serve, meter, 0, nullptr);
    if (meter->server == nullptr) {
        error = "cannot start the thread of the simulated meter: " + SystemErrorText(LastSystemError());
        StopSocketMeter(meter);
        return nullptr;
    }
    return meter;
}

std::string SocketMeterUrl(const SocketMeter* meter) { return meter->url; }

void StopSocketMeter(SocketMeter* meter) {
    if (meter == nullptr)
        return;
    meter->stopping = true;
    // Closing the listener ends a wait in accept, shutting the client down one in recv.
    if (meter->listener != INVALID_SOCKET)
        closesocket(meter->listener);
    if (const SOCKET client = meter->client; client != INVALID_SOCKET)
        shutdown(client, SD_BOTH);
    if (meter->server != nullptr) {
        // The thread uses meter until it returns, so the wait has to come before the delete.
        WaitForSingleObject(meter->server, INFINITE);
        CloseHandle(meter->server);
    }
    delete meter;
    WSACleanup();
}

// Gives the first option in table order that this meter cannot honour, or an empty string when
// there is none: paced together with a noisePh of 0.1 gives "--paced".
std::string SocketMeterRefuses(const SimConfig& config) {
    const struct {
        bool given;
        const char* option;
    } needsTerminal[] = {
        {config.fault != SimFault::None, "--fault"},
        {config.drift, "--drift"},
        {config.paced, "--paced"},
        {!config.linkPath.empty(), "--link"},
        {config.titration != SimTitration::None || !config.titrantFifo.empty(), "--titration"},
        {config.settleSeconds != 0, "--settle"},
        {config.noisePh != 0, "--noise"},
        {config.driftPhPerMin != 0, "--ph-drift"},
    };
    for (const auto& each : needsTerminal) {
        if (each.given)
            return each.option;
    }
    return {};
}
