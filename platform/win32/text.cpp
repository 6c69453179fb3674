#include "platform/text.h"

#include <windows.h>

#include <array>

namespace platform::text {

namespace {

// The system's mapping for the ANSI code page, asked once for all 256 bytes.
std::array<unsigned char, 256> makeLowerTable() {
    std::array<char, 256> bytes;
    for (int c = 0; c < 256; ++c) bytes[c] = static_cast<char>(c);
    CharLowerBuffA(bytes.data() + 1, 255);  // byte 0 stays itself
    std::array<unsigned char, 256> table;
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(bytes[c]);
    return table;
}

}  // namespace

char lowerCase(char c) {
    static const std::array<unsigned char, 256> table = makeLowerTable();
    return static_cast<char>(table[static_cast<unsigned char>(c)]);
}

}  // namespace platform::text
