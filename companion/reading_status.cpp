// SPDX-License-Identifier: MIT
#include "reading_status.h"
#include "comm.h"

namespace {

// Boils what a reading found down to one status, in a fixed order: a failed open decides first,
// then a value, then how the line ended, and last whether bytes came or late ones were dropped.
// Open failures have a mapping of their own, as two outcomes differ when the port is a device
// server.
acidcom_status StatusOfOpen(int16_t failure, bool server) {
    switch (failure) {
    case comm::OpenNoSuchDevice:
        return server ? ACIDCOM_SERVER_REFUSED : ACIDCOM_NO_DEVICE;
    case comm::OpenBusy:
        return ACIDCOM_BUSY;
    case comm::OpenNotTerminal:
        return ACIDCOM_NOT_SERIAL;
    case comm::OpenNoPermission:
        return ACIDCOM_NO_PERMISSION;
    case comm::OpenBadName:
        return ACIDCOM_BAD_NAME;
    default:
        // A device server that does not take the connection in time fails as any other open.
        return server ? ACIDCOM_SERVER_UNREACHABLE : ACIDCOM_FAILED;
    }
}

} // namespace

acidcom_status StatusOf(const ReadingReport& report, double value, bool server) {
    if (report.OpenResult < 0)
        return StatusOfOpen(report.OpenResult, server);
    if (value != NoValue)
        return report.Line.End == LineEnd::TimeLimit ? ACIDCOM_VALUE_UNENDED : ACIDCOM_VALUE;
    switch (report.Line.End) {
    case LineEnd::NotOpen:
        return ACIDCOM_FAILED;
    case LineEnd::LineDown:
        return ACIDCOM_LINE_DOWN;
    case LineEnd::Telnet:
        return ACIDCOM_SERVER_TELNET;
    case LineEnd::EndByte:
        return ACIDCOM_NOT_A_NUMBER;
    case LineEnd::Cut:
        return ACIDCOM_CUT_OFF;
    case LineEnd::TimeLimit:
        break;
    }
    // Bytes held when the time ran out give ACIDCOM_UNENDED even if late ones were discarded too.
    if (report.Reply.Length > 0)
        return ACIDCOM_UNENDED;
    return report.Line.DiscardedLate ? ACIDCOM_LATE_DROPPED : ACIDCOM_NO_REPLY;
}
