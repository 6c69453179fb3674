#include "platform/text.h"

#include <algorithm>

namespace platform::text {

namespace {
bool sameLetter(char a, char b) { return lowerCase(a) == lowerCase(b); }
}  // namespace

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

}  // namespace platform::text
