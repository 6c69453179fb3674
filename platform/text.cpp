/*
 * Compares, orders, hashes and lowers texts byte by byte through the table from lowerCaseTable(),
 * and writes control characters as hex. Equality and hash fold through the same table, so texts
 * that compare equal also hash alike, which a hash map using both depends on.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstdint>

namespace platform::text {

namespace {

// Byte by byte through the table, asked for once per text.
auto lowered() {
    return [&table = lowerCaseTable()](char c) { return table[static_cast<unsigned char>(c)]; };
}

// Reads a.size() bytes of b, so b must be at least that long; both callers compare the sizes
// first.
bool sameLetters(std::string_view a, std::string_view b) {
    auto lower = lowered();
    return std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// FNV-1a over the lower-case forms.
std::size_t HashIgnoringCase::operator()(std::string_view text) const {
    auto lower = lowered();
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) hash = (hash ^ lower(c)) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

std::string lowerCase(std::string_view text) {
    auto lower = lowered();
    std::string result(text);
    for (char& c : result) c = static_cast<char>(lower(c));
    return result;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) { return a.size() == b.size() && sameLetters(a, b); }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameLetters(prefix, text.substr(0, prefix.size()));
}

bool lessIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = lowered();
    // The folded bytes compare as unsigned values, so 0xE4 sorts after 'z' (0x7A).
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
}

std::string escapeControls(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // As unsigned, bytes from 0x80 up are not below 0x20 and pass unchanged. A line feed,
        // 0x0A, gives the digits 0 and A.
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
