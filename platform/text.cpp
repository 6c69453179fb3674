#include "platform/text.h"

#include <algorithm>
#include <cstdint>

namespace platform::text {

namespace {
bool sameLetter(char a, char b) { return lowerCase(a) == lowerCase(b); }
}  // namespace

// FNV-1a over the lower-case forms.
std::size_t HashIgnoringCase::operator()(std::string_view text) const {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(lowerCase(c))) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

std::string lowerCase(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = lowerCase(c);
    return lowered;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameLetter);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), sameLetter);
}

bool lessIgnoringCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(lowerCase(x)) < static_cast<unsigned char>(lowerCase(y));
    });
}

std::string escapeControls(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace platform::text
