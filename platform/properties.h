// The properties format of every settings file, the provider's and the
// server's alike: "key=value" lines, written by hand.
//
// - A line ends with LF or CR LF; a line longer than maxLineLength bytes is
//   read as several lines.
// - Blanks (spaces, tabs) before the key, around the first '=' and after it
//   are not part of key or value; blanks at the end of a value are.
// - A line whose first non-blank byte is '#' is a comment; a line of blanks
//   is empty. Any other line without '=' cannot be read.
// - A backslash escapes (unescapeText): "\n" and "\r" are LF and CR, a
//   backslash before any other byte is that byte ("\\" one backslash, "\="
//   an '='), a lone backslash at the end is dropped. Escapes are undone after
//   the line is split, so "\=" separates key and value as '=' does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::properties {

inline constexpr std::size_t maxLineLength = 9999;

struct Entry {
    int line;               // counted from 1
    std::string key;        // escapes undone
    std::string rawValue;   // as written: read it with unescapeText or unescapePath
};

struct Contents {
    std::vector<Entry> entries;  // in file order, a key as often as it is written
    std::vector<int> unreadableLines;
};

Contents parse(std::string_view text);

std::string unescapeText(std::string_view raw);

// A text as a key or value is written, so that unescapeText and
// unescapePath both read it back: a backslash before each '\\', ':', '=',
// '#', '!' and blank. Other bytes stay as they are. What cannot be written:
// a control character (a line end or a tab would not survive), and an '='
// in a key (the first '=' of a line ends the key, escaped or not).
std::string escapeText(std::string_view text);

// A value naming a folder or a program, written as Windows shows it
// (C:\work, \\server\share\work) or escaped (C\:\\work, \\\\server\\share):
// a backslash before '\', ':', '=', '#', '!' or a blank escapes that byte;
// before anything else it is a backslash. Two backslashes and then another
// byte at the start begin a network path as written.
std::string unescapePath(std::string_view raw);

// What tells of an unreadable line: "FILE:LINE: not a key=value line".
std::string unreadableLineText(std::string_view fileName, int line);

}  // namespace platform::properties
