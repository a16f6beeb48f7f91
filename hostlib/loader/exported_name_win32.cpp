// SPDX-License-Identifier: MIT
#include "exported_name.h"

#include <windows.h>

std::string ExportedName(void* entry) {
    HMODULE module = nullptr;
    if (entry == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                static_cast<LPCWSTR>(entry), &module))
        return {};
    // The export table of the module's image, as the loader mapped it.
    const auto base = reinterpret_cast<const unsigned char*>(module);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (table.Size == 0)
        return {};
    const auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + table.VirtualAddress);
    const auto functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    const auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const auto rva = static_cast<DWORD>(static_cast<const unsigned char*>(entry) - base);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        if (functions[ordinals[i]] == rva)
            return reinterpret_cast<const char*>(base + names[i]);
    }
    return {};
}
