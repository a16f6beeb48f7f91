// SPDX-License-Identifier: MIT
#include "fp_environment.h"

#include <cstdio>

namespace {

// x87 control word: exception masks in bits 0-5, precision in 8-9 (0 single,
// 2 double, 3 extended), rounding in 10-11 (0 nearest, 1 down, 2 up, 3 toward
// zero). MXCSR: flags in bits 0-5, denormals-are-zero 6, masks 7-12, rounding
// 13-14, flush-to-zero 15.
constexpr FloatingPointState Default = {0x037F, 0x00, 0x1F80};

// The 28-byte environment that fnstenv stores and fldenv loads.
struct X87Environment {
    uint32_t Control;
    uint32_t Status;
    uint32_t Tags;
    uint32_t Rest[4];
};

constexpr uint32_t StatusFlags = 0x3F;
constexpr uint32_t ErrorSummary = 0x80 | 0x8000;

} // namespace

const std::vector<FloatingPointState>& CallerStates() {
    static const std::vector<FloatingPointState> states = {
        Default,
        // Upward, single precision; divide-by-zero and inexact already raised.
        {0x087F, 0x24, 0x5F80 | 0x24},
        // Toward zero, double precision; invalid, divide-by-zero, overflow and
        // underflow trap in both units; denormals flushed and read as zero.
        {0x0E62, 0x00, 0x8000 | 0x6000 | 0x1000 | 0x0100 | 0x0040},
        // Downward, extended precision, every flag raised.
        {0x077F, 0x3F, 0x3FBF},
    };
    return states;
}

void EnterState(const FloatingPointState& state) {
    X87Environment environment;
    __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
    environment.Control = (environment.Control & 0xFFFF0000u) | state.X87Control;
    environment.Status = (environment.Status & ~(StatusFlags | ErrorSummary)) | state.X87Flags;
    __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
    uint32_t mxcsr = state.Mxcsr;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

FloatingPointState LeaveState() {
    uint16_t control;
    uint16_t status;
    uint32_t mxcsr;
    // Only instructions that raise nothing before the flags are cleared.
    __asm__ volatile("fnstcw %0" : "=m"(control) : : "memory");
    __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
    __asm__ volatile("fnclex" : : : "memory");
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr) : : "memory");
    EnterState(Default);
    return {control, static_cast<uint16_t>(status & StatusFlags), mxcsr};
}

std::string Describe(const FloatingPointState& state) {
    char text[80];
    std::snprintf(text, sizeof text, "x87 control 0x%04x, x87 flags 0x%02x, mxcsr 0x%04x", state.X87Control,
                  state.X87Flags, state.Mxcsr);
    return text;
}
