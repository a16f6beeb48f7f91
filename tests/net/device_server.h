// SPDX-License-Identifier: MIT
// A serial device server for the tests: the system's ser2net serving a
// serial device (the meter simulator's pseudo-terminal) on 127.0.0.1, at a
// port of its own, raw or with RFC 2217; and a scripted peer for the faults
// that a real server does not show on demand.
#pragma once

#include "child_process.h"

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

enum class ServerMode { Raw, Rfc2217 };

// "socket" or "rfc2217": the scheme of the mode's URLs.
const char* SchemeOf(ServerMode mode);
// The scheme, for the tests that take a mode as their parameter.
void PrintTo(ServerMode mode, std::ostream* out);

struct DeviceServer {
    ChildProcess process;
    uint16_t port = 0;
};

// Starts ser2net with the device at 9600 baud, 8N1, and waits until it
// listens. Returns false with a message in error when it does not. With
// charDelay, ser2net keeps its default of gathering the bytes from the
// device for a few character times before it sends them; without, it sends
// what it has at once.
bool StartDeviceServer(const std::string& device, ServerMode mode, DeviceServer& server, std::string& error,
                       bool charDelay = false);

// Ends the server and waits for it.
void StopDeviceServer(DeviceServer& server);

// A port on 127.0.0.1 where nothing listens now.
uint16_t UnusedPort();

// What a scripted peer does with each connection it accepts.
enum class PeerBehaviour {
    Silent,      // reads what comes and never answers
    CloseMidway, // answers the first command line with the start of a reply, then closes
    Reply,       // answers every command line (ended by CR) with the reply
    RefuseFirst, // closes the first connection at once, unread, and answers on the later ones as Reply
    Refuse,      // closes every connection at once, unread
    Deaf,        // keeps the connection and never reads, with a small receive buffer
};

// One peer listening on loopback (127.0.0.1, or ::1 when asked), on a thread
// of its own, until it is destroyed.
class ScriptedPeer {
  public:
    ScriptedPeer(PeerBehaviour behaviour, std::string reply, bool ipv6 = false);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    bool Listening() const { return listener_ >= 0; }
    uint16_t Port() const { return port_; }
    // Every byte received so far, over all connections.
    std::string Received();
    int Connections() const { return connections_; }

  private:
    void Serve();

    PeerBehaviour behaviour_;
    std::string reply_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::string received_;
    std::mutex lock_;
    std::thread thread_;
};

// A listener whose queue of pending connections is full and that never
// accepts: a connection to it gets no answer, as from a host that is off.
class FullListener {
  public:
    FullListener();
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    bool Ready() const { return ready_; }
    uint16_t Port() const { return port_; }

  private:
    int listener_ = -1;
    int fillers_[4] = {-1, -1, -1, -1};
    uint16_t port_ = 0;
    bool ready_ = false;
};
