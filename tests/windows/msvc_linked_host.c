/* A host as MSVC's toolchain builds it: compiled for the MSVC target without
 * its C runtime (none here), linked by an MSVC-style linker against
 * ACIDCOM2.lib. Writes the title and the three readings scaled by EA (pH*100,
 * mV, degrees C*10), one a line, to standard output. */
#include "acidcom.h"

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

void __stdcall Start(void) {
    WriteText(TITRE());
    WriteText("\n");
    for (int16_t channel = 0; channel < 3; ++channel) {
        WriteNumber(EA(channel));
        WriteText("\n");
    }
    ExitProcess(0);
}
