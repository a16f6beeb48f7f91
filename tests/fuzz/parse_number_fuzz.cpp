// SPDX-License-Identifier: MIT
// ParseNumber on any text that a ShortText holds, against the exact decimal
// oracle, under each caller's floating-point state: the same verdict, the
// same extended value bit for bit, and the caller's state given back.
#include "decimal_oracle.h"
#include "fp_environment.h"
#include "ph_driver.h"
#include "quoted_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The two kinds of refusal differ only in this report; ParseNumber answers a plain false for both.
std::string Expected(const OracleAnswer& answer) {
    switch (answer.Kind) {
    case Verdict::Refused:
        return "refused: breaks the grammar";
    case Verdict::Overflow:
        return "refused: overflows the extended format";
    default:
        return DescribeExtended(answer.Bytes);
    }
}

std::string Found(bool accepted, const long double& value) {
    if (!accepted)
        return "refused";
    // The extended format fills 10 bytes; the rest of a long double is padding and stays out of
    // the report.
    std::array<uint8_t, 10> bytes;
    std::memcpy(bytes.data(), &value, bytes.size());
    return DescribeExtended(bytes);
}

[[noreturn]] void Fail(const char* what, std::string_view text, const FloatingPointState& caller,
                       const std::string& expected, const std::string& found) {
    std::fprintf(stderr, "finding: %s: ParseNumber(%s) called with %s\n  expected: %s\n  found:    %s\n", what,
                 Quoted(text).c_str(), Describe(caller).c_str(), expected.c_str(), found.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A caller cannot hand over more than a ShortText holds.
    if (size > sizeof ShortText::Chars)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ShortText shortText = MakeShortText(text);
    // Worked out once, before any caller's state is entered, since the verdict must not depend on
    // that state.
    const OracleAnswer expected = DecimalOracle(text);

    for (const FloatingPointState& caller : CallerStates()) {
        long double value;
        // A known pattern, padding included, makes a write to the value show up after a refusal.
        std::memset(&value, 0xA5, sizeof value);
        unsigned char before[sizeof value];
        std::memcpy(before, &value, sizeof value);

        // Only ParseNumber runs between entering and leaving the state, so a difference found
        // afterwards is its doing.
        EnterState(caller);
        const bool accepted = ParseNumber(shortText, value);
        const FloatingPointState after = LeaveState();

        if (!(after == caller))
            Fail("floating-point state not given back", text, caller, Describe(caller), Describe(after));
        // Bytes are compared because == would take -0 for +0. Padding is left out, as an accepted
        // value need not set it.
        if (accepted != (expected.Kind == Verdict::Number) ||
            (accepted && std::memcmp(&value, expected.Bytes.data(), expected.Bytes.size()) != 0))
            Fail("oracle disagreement", text, caller, Expected(expected), Found(accepted, value));
        // Here the whole object counts, padding too: a refusal must leave every byte at 0xA5.
        if (!accepted && std::memcmp(&value, before, sizeof value) != 0)
            Fail("refused text changed the value", text, caller, "value untouched", "value written");
    }
    return 0;
}
