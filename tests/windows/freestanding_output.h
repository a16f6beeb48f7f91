/* SPDX-License-Identifier: MIT */
/* Output for the hosts that MSVC's toolchain builds without its C runtime:
 * text and whole numbers written to standard output through KERNEL32 alone. */
#ifndef FREESTANDING_OUTPUT_H
#define FREESTANDING_OUTPUT_H

#include <stdint.h>

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long count,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int status);

static const unsigned long StdOutputHandle = (unsigned long)-11;

static void WriteText(const char* text) {
    unsigned long length = 0;
    unsigned long written;
    while (text[length] != '\0')
        ++length;
    WriteFile(GetStdHandle(StdOutputHandle), text, length, &written, 0);
}

static void WriteNumber(int32_t number) {
    char digits[16];
    char* at = digits + sizeof digits;
    uint32_t rest = number < 0 ? 0u - (uint32_t)number : (uint32_t)number;
    *--at = '\0';
    do
        *--at = (char)('0' + rest % 10);
    while ((rest /= 10) != 0);
    if (number < 0)
        *--at = '-';
    WriteText(at);
}

#endif
