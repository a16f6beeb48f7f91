// SPDX-License-Identifier: MIT
// The structs that carry their size in their first field: the caller sets it,
// and the library fills only what that size holds, so that a host built
// against an older header is served by a newer library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// Whether a struct of the caller's size holds the first bytes the call needs.
inline bool SizeHolds(uint32_t callerSize, size_t needed) { return callerSize >= needed; }

// Copies full into out as far as out's size field says, the size field itself
// left as the caller set it.
template <typename Sized> void FillSized(Sized* out, const Sized& full) {
    const size_t size = std::min<size_t>(out->size, sizeof full);
    if (size > sizeof full.size)
        std::memcpy(reinterpret_cast<unsigned char*>(out) + sizeof full.size,
                    reinterpret_cast<const unsigned char*>(&full) + sizeof full.size, size - sizeof full.size);
}
