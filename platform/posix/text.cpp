#include "platform/text.h"

#include <array>

namespace platform::text {

namespace {

// Code page 1252: A-Z, the Latin-1 capitals 0xC0-0xDE (but 0xD7, the
// multiplication sign), and the four capitals placed in 0x80-0x9F.
constexpr std::array<unsigned char, 256> cp1252Lower = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 0x20);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) table[c] = static_cast<unsigned char>(c + 0x20);
    table[0x8A] = 0x9A;  // S caron
    table[0x8C] = 0x9C;  // OE
    table[0x8E] = 0x9E;  // Z caron
    table[0x9F] = 0xFF;  // Y diaeresis
    return table;
}();

}  // namespace

char lowerCase(char c) { return static_cast<char>(cp1252Lower[static_cast<unsigned char>(c)]); }

}  // namespace platform::text
