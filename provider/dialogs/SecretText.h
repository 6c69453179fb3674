// Texts such as a typed password: overwritten before their memory is given
// back, so that no copy lingers in the heap.
#pragma once

#include <cryptopp/misc.h>

#include <array>
#include <string>

inline void wipeSecret(std::string& text) {
    CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(text.data()), text.size());
    text.clear();
}

template <std::size_t size>
void wipeSecret(std::array<std::uint8_t, size>& bytes) {
    CryptoPP::SecureWipeBuffer(bytes.data(), size);
}
