/*
 * Turns properties text into entries and the numbers of unreadable lines, and converts between
 * written and plain values. parse() cuts the text into pieces and readLine() sorts each one into
 * the shared Contents. Keys are unescaped on the way, while values stay raw for the caller to pass
 * to unescapeText or unescapePath.
 */
#include "platform/properties.h"

namespace platform::properties {

namespace {

// The bytes a backslash escapes in a path.
constexpr std::string_view escaped = "\\:=#! ";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimStart(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return text;
}

// Blanks at the end, but not one that a backslash escapes.
std::string_view trimEnd(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) {
        // An odd run of backslashes before the blank escapes it, an even run is made of escaped
        // backslashes: the blank stays after "a\" and goes after "a\\".
        std::size_t backslashes = 0;
        while (backslashes + 1 < text.size() && text[text.size() - 2 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 1) break;
        text.remove_suffix(1);
    }
    return text;
}

void readLine(std::string_view line, int number, Contents& contents) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimStart(line);
    if (line.empty() || line.front() == '#') return;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        contents.unreadableLines.push_back(number);
        return;
    }
    // The key is trimmed before it is unescaped, because unescaping removes the backslash that
    // marks a blank as part of the key.
    contents.entries.push_back(
        {number, unescapeText(trimEnd(line.substr(0, equals))), std::string(trimStart(line.substr(equals + 1)))});
}

}  // namespace

Contents parse(std::string_view text) {
    Contents contents;
    int number = 0;
    bool lineStarts = true;
    while (!text.empty()) {
        std::size_t length = text.find('\n');
        length = length == std::string_view::npos ? text.size() : length + 1;
        if (length > maxLineLength) length = maxLineLength;
        std::string_view piece = text.substr(0, length);
        text.remove_prefix(length);
        // The later pieces of an overlong line keep its number: a line of 12000 bytes is read as
        // 9999 and then the rest, both under one number.
        if (lineStarts) ++number;
        lineStarts = piece.back() == '\n';
        readLine(piece, number, contents);
    }
    return contents;
}

std::string unescapeText(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\') {
            if (++i == raw.size()) break;
            c = raw[i] == 'n' ? '\n' : raw[i] == 'r' ? '\r' : raw[i];
        }
        text += c;
    }
    return text;
}

std::string escapeText(std::string_view text) {
    std::string raw;
    raw.reserve(text.size());
    for (char c : text) {
        if (escaped.find(c) != std::string_view::npos) raw += '\\';
        raw += c;
    }
    return raw;
}

std::string unescapePath(std::string_view raw) {
    std::string path;
    path.reserve(raw.size());
    // Escaped, a network path begins with four backslashes; as Windows shows
    // it, with two and the server's name.
    if (raw.size() > 2 && raw.starts_with("\\\\") && raw[2] != '\\') {
        path = "\\\\";
        raw.remove_prefix(2);
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // A backslash before any other byte, or at the very end, is kept, so the one in "C:\work"
        // survives.
        if (c == '\\' && i + 1 < raw.size() && escaped.find(raw[i + 1]) != std::string_view::npos) c = raw[++i];
        path += c;
    }
    return path;
}

std::string unreadableLineText(std::string_view fileName, int line) {
    return std::string(fileName) + ":" + std::to_string(line) + ": not a key=value line";
}

}  // namespace platform::properties
