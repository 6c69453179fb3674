#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// The folder of a file: what precedes the last backslash of its full name,
// or nothing.
inline std::string_view folderOfFile(std::string_view fileName) {
    auto cut = fileName.find_last_of('\\');
    return cut == std::string_view::npos ? std::string_view() : fileName.substr(0, cut);
}

// The folders of the IDE's files, or the folders it named (ofFiles false);
// null names are skipped, and so is a folder named right before (the IDE
// lists a folder's files together).
inline std::vector<std::string> foldersNamed(long count, const char* const* names, bool ofFiles) {
    std::vector<std::string> folders;
    for (long i = 0; names && i < count; ++i) {
        if (!names[i]) continue;
        std::string_view folder = ofFiles ? folderOfFile(names[i]) : std::string_view(names[i]);
        if (folders.empty() || folders.back() != folder) folders.emplace_back(folder);
    }
    return folders;
}
