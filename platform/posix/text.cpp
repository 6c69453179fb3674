#include "platform/text.h"

#include <array>
#include <cerrno>

#include <iconv.h>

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

// The same pairs the other way round.
constexpr std::array<unsigned char, 256> cp1252Upper = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 256; ++c)
        if (cp1252Lower[c] != c) table[cp1252Lower[c]] = static_cast<unsigned char>(c);
    return table;
}();

}  // namespace

const std::array<unsigned char, 256>& lowerCaseTable() { return cp1252Lower; }
char upperCase(char c) { return static_cast<char>(cp1252Upper[static_cast<unsigned char>(c)]); }

// glibc's converter; a unit it cannot convert (or a pair of surrogates
// for one character) becomes one '?'.
std::string ansiFromUtf16le(std::string_view bytes) {
    std::string ansi;
    iconv_t converter = ::iconv_open("CP1252", "UTF-16LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(bytes.size() / 2, '?');
    std::string input(bytes.substr(0, bytes.size() & ~std::size_t(1)));
    char* in = input.data();
    std::size_t inLeft = input.size();
    char block[4096];
    while (inLeft > 0) {
        char* out = block;
        std::size_t outLeft = sizeof block;
        std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        ansi.append(block, static_cast<std::size_t>(out - block));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        ansi += '?';
        auto unit = [&](std::size_t at) {
            return static_cast<unsigned>(static_cast<unsigned char>(in[at])) |
                   static_cast<unsigned>(static_cast<unsigned char>(in[at + 1])) << 8;
        };
        bool pair = inLeft >= 4 && (unit(0) & 0xFC00) == 0xD800 && (unit(2) & 0xFC00) == 0xDC00;
        std::size_t skip = pair ? 4 : 2;
        in += skip;
        inLeft -= skip;
    }
    ::iconv_close(converter);
    return ansi;
}

}  // namespace platform::text
