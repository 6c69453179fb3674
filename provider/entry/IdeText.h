#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Copies a text into a buffer of the IDE that holds `size` bytes: at most
// size - 1 characters, always terminated.
inline void copyToIdeBuffer(char* buffer, std::string_view text, std::size_t size) {
    if (!buffer || size == 0) return;
    std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// The name of a file without its folder: what follows the last backslash of
// the full name the IDE passed, or all of it.
inline std::string_view shortFileName(std::string_view fileName) {
    return fileName.substr(fileName.find_last_of('\\') + 1);
}
// Its folder: what precedes the last backslash, or nothing.
inline std::string_view folderOfFile(std::string_view fileName) {
    auto cut = fileName.find_last_of('\\');
    return cut == std::string_view::npos ? std::string_view() : fileName.substr(0, cut);
}
