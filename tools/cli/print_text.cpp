// SPDX-License-Identifier: MIT
#include "print_text.h"

#include "console.h"

#include <cerrno>
#include <cstring>

namespace {

// Writes text to streams and remembers the first failure on stdout, so that FinishOutput can turn
// it into a message and exit status 1 at the end of the command.
int OutputError = 0; // errno of the first write to stdout that failed

bool Kept(bool written) {
    if (!written && OutputError == 0)
        OutputError = errno;
    return written;
}

} // namespace

bool PrintText(std::FILE* stream, std::string_view text) {
    const bool written = WriteStream(stream, text);
    return stream == stdout ? Kept(written) : written;
}

bool WriteOutput(std::string_view text) { return PrintText(stdout, text) && Kept(std::fflush(stdout) == 0); }

int FinishOutput(const std::string& command, int status) {
    if (Kept(std::fflush(stdout) == 0) && !std::ferror(stdout))
        return status;
    // EIO stands in when the stream's error flag is set but no errno was kept.
    Print(stderr, "{}: cannot write the output: {}\n", command, std::strerror(OutputError ? OutputError : EIO));
    return 1;
}
