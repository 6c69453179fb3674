// What expansion and contraction agree on: where a field starts and where
// the marker that closes it stands.
#pragma once

#include "provider/workfile/KeywordExpander.h"

#include <optional>
#include <string>
#include <string_view>

namespace keywordsyntax {

// Whether the bytes at `at` are `name`. The first byte rules out most
// keywords without a comparison.
inline bool nameAt(std::string_view text, std::size_t at, std::string_view name) {
    return at + name.size() <= text.size() && (name.empty() || text[at] == name[0]) &&
           text.compare(at, name.size(), name) == 0;
}

// Whether the bytes at `at` are `keyword` and the byte after it is `next`.
inline bool keywordAt(std::string_view text, std::size_t at, std::string_view keyword, char next) {
    return at + keyword.size() < text.size() && text[at + keyword.size()] == next && nameAt(text, at, keyword);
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

// Values never hold the marker or a line end: either would end the field
// early when it is contracted again. A blank stands for each.
inline char fieldByte(char c, const KeywordSettings& settings) {
    return c == settings.marker || c == '\r' || c == '\n' ? ' ' : c;
}

inline std::string fieldValue(std::string value, const KeywordSettings& settings) {
    for (char& c : value) c = fieldByte(c, settings);
    return value;
}

// Copyright's value in a text file, the symbol, the years and the message:
// "\xA9 1999-2003 Acme Corp.". Contraction knows the field by this layout
// (copyrightFieldClose), as any text between a blank and a marker would pass
// for a value.
inline std::string copyrightValue(const KeywordSettings& settings, std::string_view years) {
    std::string value(1, settings.copyrightSymbol);
    value += ' ';
    value += years;
    value += ' ';
    value += settings.copyrightMessage;
    return fieldValue(std::move(value), settings);
}

// The count of "Log1234" stands in one to four digits.
constexpr std::size_t maxLogCountDigits = 4;

// The closing marker of a Copyright field of a text file whose value starts
// at `at`: the value as copyrightValue writes it for some years (a year, two
// joined by "-", or none), a blank and the marker. npos when there is none.
inline std::size_t copyrightFieldClose(std::string_view text, std::size_t at, const KeywordSettings& settings) {
    constexpr std::size_t maxYearDigits = 9;
    auto next = [&](char expected) { return at < text.size() && text[at++] == expected; };
    if (!next(fieldByte(settings.copyrightSymbol, settings)) || !next(' ')) return std::string_view::npos;
    at += digitsAt(text, at, maxYearDigits);
    if (at < text.size() && text[at] == '-') at += 1 + digitsAt(text, at + 1, maxYearDigits);
    if (!next(' ')) return std::string_view::npos;
    for (char c : settings.copyrightMessage)
        if (!next(fieldByte(c, settings))) return std::string_view::npos;
    if (!next(' ') || !next(settings.marker)) return std::string_view::npos;
    return at - 1;
}

// The order in which the keywords are tried at a marker, the first match
// winning: that of the enumeration up to VER, then Comment, whose field only
// contraction changes.
constexpr KeywordSettings::Keyword fieldOrder[] = {
    KeywordSettings::Author,   KeywordSettings::Copyright, KeywordSettings::Date,    KeywordSettings::Filename,
    KeywordSettings::FilePath, KeywordSettings::Header,    KeywordSettings::HeaderPath, KeywordSettings::Log,
    KeywordSettings::Logfile,  KeywordSettings::Owner,     KeywordSettings::Revision, KeywordSettings::Version,
    KeywordSettings::Label,    KeywordSettings::Project,   KeywordSettings::VER,     KeywordSettings::Comment};

// The closing marker of an expanded field of `keyword` (not Log) whose name
// starts at `at`: the name, the terminator (a blank after Copyright) and the
// first marker on the line. In a text file a Copyright field counts only in
// the layout expansion writes. npos when there is none.
inline std::size_t expandedFieldClose(std::string_view text, std::size_t at, KeywordSettings::Keyword keyword,
                                      const KeywordSettings& settings, bool binary) {
    const std::string& name = settings.text(keyword);
    const bool copyright = keyword == KeywordSettings::Copyright;
    if (!keywordAt(text, at, name, copyright ? ' ' : settings.terminator)) return std::string_view::npos;
    std::size_t value = at + name.size() + 1;
    return copyright && !binary ? copyrightFieldClose(text, value, settings) : closingMarker(text, value, settings);
}

// A keyword found after a marker, and the marker that closes it.
struct KeywordMatch {
    KeywordSettings::Keyword keyword;
    std::size_t close;  // the closing marker
    std::optional<std::string_view> count;  // the digits of "Log5"
};

// The contracted keyword at `at`, the byte after a marker: the first
// keyword but Comment followed by the marker, or Log with one to four digits
// before it. Contraction passes these over as expansion does, so that a
// marker closing one never opens a field.
inline std::optional<KeywordMatch> contractedKeywordAt(std::string_view text, std::size_t at,
                                                        const KeywordSettings& settings) {
    using Keyword = KeywordSettings::Keyword;
    for (Keyword keyword : fieldOrder) {
        if (keyword == Keyword::Comment) continue;
        const std::string& name = settings.text(keyword);
        if (keywordAt(text, at, name, settings.marker)) return KeywordMatch{keyword, at + name.size(), {}};
        if (keyword == Keyword::Log && nameAt(text, at, name)) {
            std::size_t digits = digitsAt(text, at + name.size(), maxLogCountDigits);
            std::size_t close = at + name.size() + digits;
            if (digits > 0 && close < text.size() && text[close] == settings.marker)
                return KeywordMatch{keyword, close, text.substr(at + name.size(), digits)};
        }
    }
    return std::nullopt;
}

inline std::string_view view(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline void append(std::vector<std::uint8_t>& out, std::string_view bytes) {
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
               reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
}

}  // namespace keywordsyntax
