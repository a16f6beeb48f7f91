// The communications calls on a TCP connection to a serial device server.
#include "net_device.h"
#include "device_url.h"
#include "line_wait.h"
#include "net_socket.h"
#include "rfc2217.h"

#include <algorithm>
#include <cstring>

namespace comm {

namespace {

// One device per COM port.
constexpr int NetDeviceLimit = 4;
constexpr int64_t NsPerMs = 1'000'000;
// Bytes taken from the socket in one call and handed out by later ReadComm calls.
constexpr int AheadSize = 256;
// Bytes on their way to the server: data (a 255 doubled over RFC 2217) and
// Telnet requests. The serial unit hands a command over byte by byte; it
// goes out in one send.
constexpr int HeldSize = 512;
// Reads that a flush of the receive queue takes from the socket at the most:
// a server that sends without end must not hold the flush.
constexpr int FlushReadLimit = 16;

struct NetDevice {
    bool open;
    bool telnet; // RFC 2217
    bool down;   // closed by the server or failed: every check says so until the close
    DownCause cause;
    bool afterIac; // raw: the last byte received was a 255
    SocketHandle socket;
    uint16_t outQueueSize; // a transmit queue this full waits for room
    LastCall last;         // the call before the next status check
    bool hasDeadline;
    int64_t deadlineNs; // ClockNs() at the deadline's end tick
    TelnetReader reader;
    uint16_t aheadStart; // data not handed out yet: ahead[aheadStart, aheadEnd)
    uint16_t aheadEnd;
    uint8_t ahead[AheadSize];
    uint16_t heldCount; // bytes not sent yet: held[0, heldCount)
    uint16_t keptCount; // held[0, keptCount) holds Telnet requests, which a flush keeps
    uint8_t held[HeldSize];
};

NetDevice Devices[NetDeviceLimit];

// The addresses a host name was last found at. A name is looked up once per
// process, and again only after its addresses failed: a slow name server
// must not lengthen every reading.
struct KnownHost {
    char name[HostNameLimit + 1];
    int count;
    NetAddress addresses[AddressLimit];
};

KnownHost KnownHosts[NetDeviceLimit];
int NextKnownHost; // the place the next name takes, round the table

KnownHost* FindKnownHost(const char* name) {
    for (KnownHost& host : KnownHosts)
        if (host.count > 0 && std::strcmp(host.name, name) == 0)
            return &host;
    return nullptr;
}

void RememberHost(const char* name, const NetAddress* addresses, int count) {
    KnownHost& host = KnownHosts[NextKnownHost];
    NextKnownHost = (NextKnownHost + 1) % NetDeviceLimit;
    // The parser keeps a name within HostNameLimit.
    const size_t length = std::min(std::strlen(name), static_cast<size_t>(HostNameLimit));
    std::memcpy(host.name, name, length);
    host.name[length] = '\0';
    std::memcpy(host.addresses, addresses, sizeof host.addresses);
    host.count = count;
}

// The addresses of the host: remembered, or looked up within the limit.
int16_t FindAddresses(const DeviceUrl& url, NetAddress (&addresses)[AddressLimit], int& count) {
    if (url.Form != HostForm::Name) {
        addresses[0].Family = url.Form == HostForm::Ipv4 ? 4 : 6;
        std::memcpy(addresses[0].Bytes, url.Address, sizeof url.Address);
        count = 1;
        return 0;
    }
    if (const KnownHost* known = FindKnownHost(url.Host)) {
        std::memcpy(addresses, known->addresses, sizeof addresses);
        count = known->count;
        return 0;
    }
    const LookupResult found = LookUpHost(url.Host, NetOpenLimitMs, addresses, count);
    if (found != LookupFound)
        return found == LookupNoSuchHost ? OpenNoSuchDevice : OpenFailed;
    RememberHost(url.Host, addresses, count);
    return 0;
}

void ForgetHost(const char* name) {
    if (KnownHost* known = FindKnownHost(name))
        known->count = 0;
}

NetDevice* OpenDevice(int16_t id) {
    const int slot = id - NetIdBase;
    if (slot < 0 || slot >= NetDeviceLimit || !Devices[slot].open)
        return nullptr;
    return &Devices[slot];
}

int FreeSlot() {
    for (int slot = 0; slot < NetDeviceLimit; ++slot)
        if (!Devices[slot].open)
            return slot;
    return -1;
}

bool AheadEmpty(const NetDevice& device) { return device.aheadStart == device.aheadEnd; }

// Sends what the socket takes of the held bytes now.
void SendHeld(NetDevice& device) {
    if (device.heldCount == 0 || device.down)
        return;
    const int sent = SendBytes(device.socket, device.held, device.heldCount);
    if (sent < 0) {
        device.down = true;
        return;
    }
    const auto taken = static_cast<uint16_t>(sent);
    device.heldCount = static_cast<uint16_t>(device.heldCount - taken);
    std::memmove(device.held, device.held + taken, device.heldCount);
    device.keptCount = static_cast<uint16_t>(device.keptCount > taken ? device.keptCount - taken : 0);
}

// Queues a Telnet request behind the held bytes and sends what it can: no
// request waits for the server.
void SendRequest(NetDevice& device, const uint8_t* bytes, size_t count) {
    // Room runs out only for a server that takes nothing and keeps asking;
    // its full queue brings the line down.
    const size_t taken = std::min(count, static_cast<size_t>(HeldSize - device.heldCount));
    std::memcpy(device.held + device.heldCount, bytes, taken);
    device.heldCount = static_cast<uint16_t>(device.heldCount + taken);
    device.keptCount = device.heldCount;
    SendHeld(device);
}

// Fills the empty read-ahead with the data that arrived; over RFC 2217 the
// Telnet sequences are taken out and the refusals they call for sent.
void Receive(NetDevice& device) {
    if (device.down)
        return;
    uint8_t bytes[AheadSize];
    const int taken = ReceiveBytes(device.socket, bytes, AheadSize);
    if (taken < 0) {
        device.down = true;
        return;
    }
    device.aheadStart = 0;
    // A raw connection to a server in Telnet mode: its negotiation would be
    // read as part of the reply.
    if (!device.telnet && HoldsNegotiation(bytes, static_cast<size_t>(taken), device.afterIac)) {
        device.down = true;
        device.cause = DownTelnet;
        device.aheadEnd = 0;
        return;
    }
    if (!device.telnet) {
        std::memcpy(device.ahead, bytes, static_cast<size_t>(taken));
        device.aheadEnd = static_cast<uint16_t>(taken);
        return;
    }
    uint8_t replies[AheadSize + ReplySlack];
    const SplitCounts counts = SplitReceived(device.reader, bytes, static_cast<size_t>(taken), device.ahead, replies);
    device.aheadEnd = static_cast<uint16_t>(counts.Data);
    if (counts.Replies > 0)
        SendRequest(device, replies, counts.Replies);
}

// One wait in the system for input (and room, with bytes held), no longer
// than waitNs; what it finds is taken at once.
void WaitOnce(NetDevice& device, int64_t waitNs) {
    const int ready = WaitSocket(device.socket, device.heldCount > 0, waitNs);
    if (ready < 0) {
        device.down = true;
    } else if (ready > 0) {
        SendHeld(device);
        if (AheadEmpty(device))
            Receive(device);
    }
}

// Waits until data arrives, the connection ends, or the deadline. Telnet
// sequences alone wake the wait without ending it.
void WaitForInput(NetDevice& device) {
    while (!device.down && AheadEmpty(device)) {
        const int64_t remaining = device.deadlineNs - ClockNs();
        if (remaining <= 0)
            return;
        WaitOnce(device, WaitSliceNs(remaining));
    }
}

// A full transmit queue gets until the deadline, or StallLimitMs, to make
// room; a server that takes nothing by then has failed.
void WaitForRoom(NetDevice& device) {
    const int64_t bound = device.hasDeadline ? device.deadlineNs : ClockNs() + StallLimitMs * NsPerMs;
    while (!device.down && device.heldCount >= device.outQueueSize) {
        const int64_t remaining = bound - ClockNs();
        if (remaining <= 0) {
            device.down = true;
            return;
        }
        WaitOnce(device, WaitSliceNs(remaining));
    }
}

void Release(NetDevice& device) {
    CloseSocket(device.socket);
    device = NetDevice{};
}

} // namespace

bool IsNetDevice(int16_t id) { return id >= NetIdBase && id < NetIdBase + NetDeviceLimit; }

int16_t NetOpenComm(const char* url, uint16_t outQueue) {
    DeviceUrl parsed{};
    if (ParseDeviceUrl(url, parsed))
        return OpenBadName;
    const int slot = FreeSlot();
    if (slot < 0)
        return OpenFailed;
    const int64_t end = ClockNs() + NetOpenLimitMs * NsPerMs;
    NetAddress addresses[AddressLimit] = {};
    int count = 0;
    if (const int16_t failure = FindAddresses(parsed, addresses, count))
        return failure;
    // A name with several addresses: the next one is tried while time is left.
    int16_t failure = OpenFailed;
    SocketHandle socket = NoSocket;
    for (int i = 0; i < count && socket == NoSocket; ++i) {
        const int64_t left = end - ClockNs();
        if (left <= 0) {
            failure = OpenFailed;
            break;
        }
        socket =
            ConnectSocket(addresses[i], parsed.Port, static_cast<uint32_t>((left + NsPerMs - 1) / NsPerMs), failure);
    }
    if (socket == NoSocket) {
        // The server may have moved: its name is looked up again next time.
        ForgetHost(parsed.Host);
        return failure;
    }
    NetDevice& device = Devices[slot];
    device = NetDevice{};
    device.open = true;
    device.socket = socket;
    device.outQueueSize = outQueue;
    device.telnet = parsed.Protocol == NetProtocol::Rfc2217;
    if (device.telnet) {
        uint8_t greeting[GreetingSize];
        EncodeGreeting(greeting);
        SendRequest(device, greeting, GreetingSize);
    }
    return static_cast<int16_t>(NetIdBase + slot);
}

int16_t NetSetCommState(const DCB* dcb) {
    NetDevice* device = dcb ? OpenDevice(dcb->Id) : nullptr;
    if (!device || device->down)
        return -1;
    device->last = LastCall::Other;
    if (!device->telnet)
        return 0;
    uint8_t settings[LineSettingsLimit];
    const size_t size = EncodeLineSettings(*dcb, settings);
    if (size == 0)
        return -1;
    SendRequest(*device, settings, size);
    return device->down ? -1 : 0;
}

int16_t NetGetCommError(int16_t id, COMSTAT* stat) {
    NetDevice* device = OpenDevice(id);
    if (!device)
        return LineDown;
    const LastCall last = device->last;
    device->last = LastCall::Check;
    // Between two transmissions nothing has gone out for the server to answer:
    // the check leaves the socket alone, so that a command costs one send.
    if (last != LastCall::Transmit) {
        SendHeld(*device);
        if (!device->down && AheadEmpty(*device)) {
            if (CheckMayWait(device->hasDeadline, last))
                WaitForInput(*device);
            else
                Receive(*device);
        }
    }
    if (device->heldCount >= device->outQueueSize)
        WaitForRoom(*device);
    if (device->down)
        return LineDown;
    if (stat) {
        stat->cbInQue = static_cast<uint16_t>(device->aheadEnd - device->aheadStart);
        stat->cbOutQue = device->heldCount;
    }
    return 0;
}

void NetSetCommDeadline(int16_t id, uint32_t startTick, uint32_t limitMs) {
    NetDevice* device = OpenDevice(id);
    if (!device)
        return;
    device->last = LastCall::Deadline;
    device->hasDeadline = true;
    device->deadlineNs = EndOfLimitNs(ClockNs(), startTick, limitMs);
}

void NetClearCommDeadline(int16_t id) {
    NetDevice* device = OpenDevice(id);
    if (!device)
        return;
    device->last = LastCall::Other;
    device->hasDeadline = false;
}

int16_t NetReadComm(int16_t id, void* buffer, int16_t count) {
    NetDevice* device = OpenDevice(id);
    if (!device || !buffer || count < 0)
        return -1;
    device->last = LastCall::Read;
    if (count == 0)
        return 0;
    SendHeld(*device);
    if (AheadEmpty(*device))
        Receive(*device);
    if (device->down)
        return -1;
    const int handed = std::min<int>(count, device->aheadEnd - device->aheadStart);
    std::memcpy(buffer, device->ahead + device->aheadStart, static_cast<size_t>(handed));
    device->aheadStart = static_cast<uint16_t>(device->aheadStart + handed);
    return static_cast<int16_t>(handed);
}

int16_t NetTransmitCommChar(int16_t id, char byte) {
    NetDevice* device = OpenDevice(id);
    if (!device)
        return -1;
    device->last = LastCall::Transmit;
    // Over RFC 2217 a data byte 255 takes two places.
    constexpr uint16_t Room = HeldSize - 2;
    if (device->heldCount > Room)
        SendHeld(*device);
    // A line that is down refuses at once, as a send on it would.
    if (device->down || device->heldCount > Room)
        return -1;
    const auto code = static_cast<uint8_t>(byte);
    if (device->telnet)
        device->heldCount =
            static_cast<uint16_t>(device->heldCount + EscapeData(&code, 1, device->held + device->heldCount));
    else
        device->held[device->heldCount++] = code;
    return 0;
}

int16_t NetFlushComm(int16_t id, int16_t queue) {
    NetDevice* device = OpenDevice(id);
    if (!device || (queue != 0 && queue != 1))
        return -1;
    device->last = LastCall::Other;
    uint8_t purge[PurgeSize];
    if (queue == 1) {
        SendHeld(*device);
        device->aheadStart = device->aheadEnd = 0;
        for (int read = 0; read < FlushReadLimit && !device->down; ++read) {
            Receive(*device);
            if (AheadEmpty(*device))
                break;
            device->aheadStart = device->aheadEnd = 0;
        }
        EncodePurge(telnet::PurgeReceived, purge);
    } else {
        device->heldCount = device->keptCount;
        EncodePurge(telnet::PurgeToSend, purge);
    }
    if (device->telnet)
        SendRequest(*device, purge, PurgeSize);
    return device->down ? -1 : 0;
}

int16_t NetCloseComm(int16_t id) {
    NetDevice* device = OpenDevice(id);
    if (!device)
        return -1;
    SendHeld(*device);
    Release(*device);
    return 0;
}

void NetReleaseAllDevices() {
    for (NetDevice& device : Devices)
        if (device.open)
            Release(device);
    ReleaseSockets();
}

DownCause NetGetCommDownCause(int16_t id) {
    const NetDevice* device = OpenDevice(id);
    return device && device->down ? device->cause : DownGone;
}

void NetDisownAllDevices() {
    for (NetDevice& device : Devices)
        if (device.open) {
            CloseSocket(device.socket);
            device = NetDevice{};
        }
}

} // namespace comm
