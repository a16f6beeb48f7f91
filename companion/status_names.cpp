// SPDX-License-Identifier: MIT
// The short names of the statuses and causes, for logs and bindings.
#include "libacidcom.h"

namespace {

// Gives statuses and causes their short texts by taking the enum's number as the index into a
// constant table. The order of the texts must therefore follow the enum values, from 0 without a
// gap. A number beyond the last known one yields null, and the texts are static, so a caller never
// frees them.
const char* const StatusNames[] = {
    "value",     "value-unended", "no-reply",    "unended",  "late-dropped",   "not-a-number",       "busy",
    "no-device", "no-permission", "not-serial",  "bad-name", "server-refused", "server-unreachable", "server-telnet",
    "line-down", "bad-port",      "bad-channel", "failed", "cut-off", "timed-out", "cancelled", "bad-argument"};
// Compares counts only: 22 texts need ACIDCOM_BAD_ARGUMENT to be 21, but two swapped texts still
// build and name the wrong status.
static_assert(sizeof StatusNames / sizeof *StatusNames == ACIDCOM_BAD_ARGUMENT + 1);

const char* const CauseNames[] = {"port-unknown",
                                  "missing",
                                  "dangling-link",
                                  "no-permission",
                                  "busy",
                                  "busy-holder-unseen",
                                  "not-serial",
                                  "no-hardware",
                                  "open-failed",
                                  "not-asked-again",
                                  "opens-without-value",
                                  "server-refused",
                                  "server-timed-out",
                                  "line-down",
                                  "server-telnet",
                                  "silent",
                                  "unended",
                                  "late",
                                  "taken",
                                  "taken-unseen",
                                  "not-a-value",
                                  "bad-name",
                                  "name-lookup-slow",
                                  "fine",
                                  "bad-channel",
                                  "unknown-host",
                                  "server-raw"};
// A cause added behind ACIDCOM_CAUSE_SERVER_RAW passes this check and gets null from the lookup
// until both name the new last one.
static_assert(sizeof CauseNames / sizeof *CauseNames == ACIDCOM_CAUSE_SERVER_RAW + 1);

} // namespace

extern "C" const char* acidcom_status_name(acidcom_status status) {
    // As unsigned, a negative number turns very large (-1 becomes 4294967295), so the one upper
    // bound refuses both ends.
    const auto index = static_cast<unsigned>(status);
    return index <= ACIDCOM_BAD_ARGUMENT ? StatusNames[index] : nullptr;
}

extern "C" const char* acidcom_cause_name(acidcom_cause cause) {
    const auto index = static_cast<unsigned>(cause);
    return index <= ACIDCOM_CAUSE_SERVER_RAW ? CauseNames[index] : nullptr;
}
