// SPDX-License-Identifier: MIT
// The Telnet COM-port control code against a model of its own. The input
// scripts what a server sends (data with every byte value, negotiations of
// any option, sub-negotiations with any value, one-byte commands, our own
// requests) and where the stream is cut into reads; the splitter must give
// exactly the data bytes and the refusals that the model gives, whatever the
// cuts, within the bounds its header promises. Line settings from the input
// must read back, value by value, from their encoding.
#include "quoted_bytes.h"
#include "rfc2217.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t Iac = 255;
constexpr uint8_t Sb = 250;
constexpr uint8_t Se = 240;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

[[noreturn]] void Fail(const std::string& what, const Bytes& stream) {
    std::fprintf(stderr, "finding: %s\n  stream %s\n", what.c_str(), Quoted(AsText(stream)).c_str());
    std::abort();
}

// Takes bytes from the front of the input; 0 once it is used up.
struct Input {
    const uint8_t* at;
    const uint8_t* end;
    bool Empty() const { return at == end; }
    uint8_t Next() { return at < end ? *at++ : 0; }
};

void PutEscaped(Bytes& stream, uint8_t byte) {
    stream.push_back(byte);
    if (byte == Iac)
        stream.push_back(Iac);
}

// What a client that wants BINARY both ways and offers COM-PORT-OPTION (44)
// answers to the server's WILL or DO of an option: nothing for those, a
// refusal for any other; WONT and DONT are never answered.
void ModelAnswer(uint8_t verb, uint8_t option, Bytes& replies) {
    constexpr uint8_t Will = 251, Wont = 252, Do = 253, Dont = 254;
    if (verb == Will && option != 0)
        replies.insert(replies.end(), {Iac, Dont, option});
    if (verb == Do && option != 0 && option != 44)
        replies.insert(replies.end(), {Iac, Wont, option});
}

struct Script {
    Bytes stream;  // what the server sends
    Bytes data;    // the data bytes in it
    Bytes replies; // what the client must answer
    Bytes cuts;    // lengths of the reads, from the rest of the input
};

// Reads back the value of each COM-PORT-OPTION command in an encoding.
bool ReadCommands(const Bytes& encoded, std::vector<std::pair<uint8_t, Bytes>>& commands) {
    size_t at = 0;
    while (at < encoded.size()) {
        if (encoded.size() - at < 6 || encoded[at] != Iac || encoded[at + 1] != Sb || encoded[at + 2] != 44)
            return false;
        const uint8_t command = encoded[at + 3];
        at += 4;
        Bytes value;
        for (;;) {
            if (at + 1 >= encoded.size())
                return false;
            if (encoded[at] == Iac) {
                if (encoded[at + 1] == Se)
                    break;
                if (encoded[at + 1] != Iac)
                    return false;
                ++at;
            }
            value.push_back(encoded[at++]);
        }
        at += 2;
        commands.emplace_back(command, value);
    }
    return true;
}

void CheckLineSettings(const comm::DCB& dcb, const Bytes& stream) {
    Bytes out(comm::LineSettingsLimit);
    const size_t size = comm::EncodeLineSettings(dcb, out.data());
    const char* const parities = "NOEMS";
    const bool valid = dcb.BaudRate != 0 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 && dcb.Parity != '\0' &&
                       std::string(parities).find(dcb.Parity) != std::string::npos && dcb.StopBits <= 2;
    if (!valid) {
        if (size != 0)
            Fail("settings that the option cannot say were encoded", stream);
        return;
    }
    out.resize(size);
    std::vector<std::pair<uint8_t, Bytes>> commands;
    if (!ReadCommands(out, commands))
        Fail("line settings are not well-formed sub-negotiations: " + Quoted(AsText(out)), stream);
    const uint32_t baud = dcb.BaudRate;
    const Bytes expected[5] = {
        {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16), static_cast<uint8_t>(baud >> 8),
         static_cast<uint8_t>(baud)},
        {dcb.ByteSize},
        {static_cast<uint8_t>(std::string(parities).find(dcb.Parity) + 1)},
        {static_cast<uint8_t>(dcb.StopBits == 0   ? 1
                              : dcb.StopBits == 1 ? 3
                                                  : 2)},
        {1},
    };
    if (commands.size() != 5)
        Fail("line settings hold " + std::to_string(commands.size()) + " commands, not 5", stream);
    for (uint8_t i = 0; i < 5; ++i)
        if (commands[i].first != i + 1 || commands[i].second != expected[i])
            Fail("line setting " + std::to_string(i + 1) + " reads back wrong from " + Quoted(AsText(out)), stream);
}

Script Build(Input& input) {
    Script script;
    const uint8_t steps = input.Next();
    for (uint8_t step = 0; step < steps && !input.Empty(); ++step) {
        switch (input.Next() % 7) {
        case 0: { // a run of data
            const uint8_t length = input.Next() % 32;
            for (uint8_t i = 0; i < length; ++i) {
                const uint8_t byte = input.Next();
                PutEscaped(script.stream, byte);
                script.data.push_back(byte);
            }
            break;
        }
        case 1: { // WILL, WONT, DO or DONT of any option
            const uint8_t verb = static_cast<uint8_t>(251 + input.Next() % 4);
            const uint8_t option = input.Next();
            script.stream.insert(script.stream.end(), {Iac, verb, option});
            ModelAnswer(verb, option, script.replies);
            break;
        }
        case 2: { // a sub-negotiation of any option with any value
            script.stream.insert(script.stream.end(), {Iac, Sb});
            // Inside a sub-negotiation every 255 is doubled, the option's own byte too.
            PutEscaped(script.stream, input.Next());
            const uint8_t length = input.Next() % 16;
            for (uint8_t i = 0; i < length; ++i)
                PutEscaped(script.stream, input.Next());
            script.stream.insert(script.stream.end(), {Iac, Se});
            break;
        }
        case 3: // a one-byte command: SE alone, NOP, DM, BRK, IP, AO, AYT, EC, EL, GA
            script.stream.insert(script.stream.end(), {Iac, static_cast<uint8_t>(240 + input.Next() % 10)});
            break;
        case 4: { // our own line settings, as a server that echoes them would send them
            comm::DCB dcb{};
            dcb.BaudRate = static_cast<uint32_t>(input.Next()) << 24 | static_cast<uint32_t>(input.Next()) << 16 |
                           static_cast<uint32_t>(input.Next()) << 8 | input.Next();
            dcb.ByteSize = input.Next() % 10;
            dcb.Parity = static_cast<char>(input.Next());
            dcb.StopBits = input.Next() % 4;
            CheckLineSettings(dcb, script.stream);
            Bytes out(comm::LineSettingsLimit);
            out.resize(comm::EncodeLineSettings(dcb, out.data()));
            script.stream.insert(script.stream.end(), out.begin(), out.end());
            break;
        }
        case 5: { // a purge request
            Bytes out(comm::PurgeSize);
            comm::EncodePurge(static_cast<uint8_t>(1 + input.Next() % 2), out.data());
            script.stream.insert(script.stream.end(), out.begin(), out.end());
            break;
        }
        default: { // our greeting: WILL BINARY and DO BINARY pass, WILL COM-PORT-OPTION is refused
            Bytes out(comm::GreetingSize);
            comm::EncodeGreeting(out.data());
            script.stream.insert(script.stream.end(), out.begin(), out.end());
            ModelAnswer(251, 0, script.replies);
            ModelAnswer(253, 0, script.replies);
            ModelAnswer(251, 44, script.replies);
            break;
        }
        }
    }
    script.cuts.assign(input.at, input.end);
    return script;
}

// Splits the stream in reads of the lengths given (cycled), each into
// buffers of exactly the promised sizes, so that any write past them is caught.
void SplitInReads(const Bytes& stream, const Bytes& cuts, Bytes& data, Bytes& replies) {
    comm::TelnetReader reader{};
    size_t at = 0;
    size_t previous = 1;
    for (size_t read = 0; at < stream.size(); ++read) {
        size_t length = cuts.empty() ? stream.size() : cuts[read % cuts.size()] % 25;
        // A read of nothing is a case of its own, but never twice in a row: the reads must move on.
        if (length == 0 && previous == 0)
            length = 1;
        if (length > stream.size() - at)
            length = stream.size() - at;
        previous = length;
        Bytes dataOut(length);
        Bytes repliesOut(length + comm::ReplySlack);
        const comm::SplitCounts counts =
            comm::SplitReceived(reader, stream.data() + at, length, dataOut.data(), repliesOut.data());
        if (counts.Data > length || counts.Replies > length + comm::ReplySlack)
            Fail("a read gave more bytes than its buffers hold", stream);
        data.insert(data.end(), dataOut.begin(), dataOut.begin() + static_cast<long>(counts.Data));
        replies.insert(replies.end(), repliesOut.begin(), repliesOut.begin() + static_cast<long>(counts.Replies));
        at += length;
    }
}

void CheckSplit(const Script& script) {
    Bytes data;
    Bytes replies;
    SplitInReads(script.stream, script.cuts, data, replies);
    if (data != script.data)
        Fail("data " + Quoted(AsText(data)) + ", expected " + Quoted(AsText(script.data)), script.stream);
    if (replies != script.replies)
        Fail("replies " + Quoted(AsText(replies)) + ", expected " + Quoted(AsText(script.replies)), script.stream);
}

// Any bytes escaped and split again are the same bytes, and nothing is answered.
void CheckRoundTrip(const uint8_t* bytes, size_t size, const Bytes& cuts) {
    Bytes escaped(2 * size);
    escaped.resize(comm::EscapeData(bytes, size, escaped.data()));
    Bytes data;
    Bytes replies;
    SplitInReads(escaped, cuts, data, replies);
    if (data != Bytes(bytes, bytes + size) || !replies.empty())
        Fail("escaped data did not split back into itself", escaped);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Input input{bytes, bytes + size};
    const Script script = Build(input);
    CheckSplit(script);
    CheckRoundTrip(bytes, size, script.cuts);
    return 0;
}
