// Texts and bytes that hold a secret, such as a typed password or its
// digest: overwritten before their memory is given back.
#pragma once

#include "platform/wipe.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline void wipeSecret(std::string& text) {
    platform::wipeMemory(text.data(), text.size());
    text.clear();
}

inline void wipeSecret(std::vector<std::uint8_t>& bytes) {
    platform::wipeMemory(bytes.data(), bytes.size());
    bytes.clear();
}

template <std::size_t size>
void wipeSecret(std::array<std::uint8_t, size>& bytes) {
    platform::wipeMemory(bytes.data(), size);
}
