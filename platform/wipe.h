// Memory that held a secret (a password, its digest) is overwritten before
// it is given back, so that no copy lingers in the heap.
#pragma once

#include <cstddef>

namespace platform {

// Volatile stores: the compiler may not drop them as dead writes.
inline void wipeMemory(void* data, std::size_t length) {
    auto* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = 0;
}

}  // namespace platform
