// SPDX-License-Identifier: MIT
#include "exported_name.h"

#include <dlfcn.h>

std::string ExportedName(void* entry) {
    Dl_info symbol{};
    if (entry != nullptr && dladdr(entry, &symbol) != 0 && symbol.dli_sname != nullptr && symbol.dli_saddr == entry)
        return symbol.dli_sname;
    return {};
}
