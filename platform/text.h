// Letter case of the texts the provider and the server handle: bytes of the
// system's ANSI code page. Windows folds them with the system's own mapping;
// POSIX with code page 1252, the ANSI code page of the Western locales. The
// same code page is the target of the one conversion from Unicode.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace platform::text {

// The lower-case form of each byte ('A' -> 'a', 0xC4 'Ä' -> 0xE4 'ä'), the
// system's mapping asked once: a loop over a text reads it without a call
// per byte.
const std::array<unsigned char, 256>& lowerCaseTable();
inline char lowerCase(char c) { return static_cast<char>(lowerCaseTable()[static_cast<unsigned char>(c)]); }
std::string lowerCase(std::string_view text);
// The upper-case form of one byte ('ä' -> 'Ä'); a small letter without a
// capital (0xDF 'ß') stays itself.
char upperCase(char c);

bool equalIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
// Byte order of the lower-case forms.
bool lessIgnoringCase(std::string_view a, std::string_view b);

// Hash and equality of texts that differ only in letter case, for a hash map
// looked up by a name as given (any text of characters), without a
// lower-case copy of it.
struct HashIgnoringCase {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const;
};
struct EqualIgnoringCase {
    using is_transparent = void;
    // Names are mostly asked for in the case they were stored in.
    bool operator()(std::string_view a, std::string_view b) const { return a == b || equalIgnoringCase(a, b); }
};

// UTF-16LE text (two bytes a unit; an odd last byte is dropped) in the ANSI
// code page; a character the code page lacks becomes '?'.
std::string ansiFromUtf16le(std::string_view bytes);

// A text from outside (a server's answer, a file's name) made fit for one
// line: each control character as \xNN.
std::string escapeControls(std::string_view text);

}  // namespace platform::text
