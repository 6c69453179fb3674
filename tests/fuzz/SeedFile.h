// What the seed writers share: one seed file written whole.
#pragma once

#include <cstdio>
#include <string>

// False when the file cannot be written whole.
inline bool writeSeed(const std::string& path, const void* bytes, std::size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes, 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}

template <class Bytes>
bool writeSeed(const std::string& path, const Bytes& bytes) {
    return writeSeed(path, bytes.data(), bytes.size());
}
