// What expansion and contraction agree on: where a field starts and where
// the marker that closes it stands.
#pragma once

#include "provider/workfile/KeywordExpander.h"

#include <string>
#include <string_view>

namespace keywordsyntax {

// Whether the bytes at `at` are `keyword` and the byte after it is `next`.
inline bool keywordAt(std::string_view text, std::size_t at, std::string_view keyword, char next) {
    return at + keyword.size() < text.size() && text.compare(at, keyword.size(), keyword) == 0 &&
           text[at + keyword.size()] == next;
}

// The first marker at or after `from` on the same line: before the configured
// line end, before a line feed (a file may end its lines otherwise than the
// setting says) and before the end of the text. npos when the line has none.
inline std::size_t closingMarker(std::string_view text, std::size_t from, const KeywordSettings& settings) {
    const std::string& lineEnd = settings.lineEnd;
    for (std::size_t at = from; at < text.size(); ++at) {
        char c = text[at];
        if (c == '\n') break;
        if (!lineEnd.empty() && c == lineEnd[0] && text.compare(at, lineEnd.size(), lineEnd) == 0) break;
        if (c == settings.marker) return at;
    }
    return std::string_view::npos;
}

// The number of decimal digits (at most `limit`) from `at`.
inline std::size_t digitsAt(std::string_view text, std::size_t at, std::size_t limit) {
    std::size_t count = 0;
    while (at + count < text.size() && count < limit && text[at + count] >= '0' && text[at + count] <= '9') ++count;
    return count;
}

// The count of "Log1234" stands in one to four digits.
constexpr std::size_t maxLogCountDigits = 4;

inline std::string_view view(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline void append(std::vector<std::uint8_t>& out, std::string_view bytes) {
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
               reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
}

}  // namespace keywordsyntax
