// Letter case of the texts the provider and the server handle: bytes of the
// system's ANSI code page. Windows folds them with the system's own mapping;
// POSIX with code page 1252, the ANSI code page of the Western locales.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The lower-case form of one byte ('A' -> 'a', 0xC4 'Ä' -> 0xE4 'ä').
char lowerCase(char c);
std::string lowerCase(std::string_view text);

bool equalIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
// Byte order of the lower-case forms.
bool lessIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform::text
