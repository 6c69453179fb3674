/*
 * Maps single bytes to lower or upper case under the ANSI code page and converts UTF-16LE bytes to
 * ANSI text. Each case table is built by makeTable on first use and then kept, so later lookups
 * only index an array.
 */
#include "platform/text.h"

#include <windows.h>

#include <array>

namespace platform::text {

namespace {

// The system's mapping for the ANSI code page, asked once for all 256 bytes.
std::array<unsigned char, 256> makeTable(DWORD (WINAPI *convert)(LPSTR, DWORD)) {
    std::array<char, 256> bytes;
    for (int c = 0; c < 256; ++c) bytes[c] = static_cast<char>(c);
    convert(bytes.data() + 1, 255);  // byte 0 stays itself
    std::array<unsigned char, 256> table;
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(bytes[c]);
    return table;
}

}  // namespace

const std::array<unsigned char, 256>& lowerCaseTable() {
    static const std::array<unsigned char, 256> table = makeTable(CharLowerBuffA);
    return table;
}

char upperCase(char c) {
    static const std::array<unsigned char, 256> table = makeTable(CharUpperBuffA);
    // Without the cast to unsigned char, a byte from 0x80 up could become a negative index.
    return static_cast<char>(table[static_cast<unsigned char>(c)]);
}

std::string ansiFromUtf16le(std::string_view bytes) {
    // The division drops an odd last byte: 5 bytes give 2 units.
    std::wstring wide(bytes.size() / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    // WideCharToMultiByte fails on a length of 0, so empty input ends here.
    if (wide.empty()) return std::string();
    int units = static_cast<int>(wide.size());
    // This call only measures. As the length is explicit, no terminator is counted.
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string ansi(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), units, ansi.data(), length, nullptr, nullptr);
    return ansi;
}

}  // namespace platform::text
