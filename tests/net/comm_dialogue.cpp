// SPDX-License-Identifier: MIT
#include "comm_dialogue.h"

#include "comm.h"

// Send stops at the first refused byte, leaving the earlier ones handed over, while Take polls the
// device and returns whatever came before its count, CR, deadline or line loss.
bool Send(int16_t id, const std::string& bytes) {
    for (const char byte : bytes) {
        comm::COMSTAT stat{};
        if (comm::GetCommError(id, &stat) != 0 || comm::TransmitCommChar(id, byte) != 0)
            return false;
    }
    return true;
}

Received Take(int16_t id, size_t count, bool untilCr, uint32_t limitMs) {
    Received received;
    const uint32_t start = comm::GetTickCount();
    // Uses the same start and limit as the loop. The breaks leave only the loop, so the deadline
    // is cleared on each way out.
    comm::SetCommDeadline(id, start, limitMs);
    while (received.bytes.size() < count && comm::GetTickCount() - start <= limitMs) {
        comm::COMSTAT stat{};
        const int16_t status = comm::GetCommError(id, &stat);
        if (status == comm::LineDown) {
            received.lineDown = true;
            break;
        }
        char byte = 0;
        if (status == 0 && stat.cbInQue > 0 && comm::ReadComm(id, &byte, 1) == 1) {
            received.bytes += byte;
            if (untilCr && byte == '\r')
                break;
        }
    }
    comm::ClearCommDeadline(id);
    return received;
}

Received ReadUntilCr(int16_t id, uint32_t limitMs) { return Take(id, std::string::npos, true, limitMs); }
