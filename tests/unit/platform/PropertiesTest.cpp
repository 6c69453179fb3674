#include "platform/properties.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace platform::properties;

namespace {

// (line, key, value as text) of each entry, in file order.
using Entries = std::vector<std::tuple<int, std::string, std::string>>;

Entries entriesOf(const Contents& contents) {
    Entries entries;
    for (const Entry& entry : contents.entries) entries.emplace_back(entry.line, entry.key, unescapeText(entry.rawValue));
    return entries;
}

}  // namespace

// The provider's files and the server's settings file are read by this one
// reader; files written as CR LF lines with escapes read as they always did.
TEST(PropertiesFormat, ReadsFilesWrittenByHand) {
    struct Case {
        const char* what;
        std::string bytes;
        Entries entries;
        std::vector<int> unreadableLines;
    } cases[] = {
        {"CR LF ends", "k=v\r\nj=w\r\n", {{1, "k", "v"}, {2, "j", "w"}}, {}},
        {"LF ends", "k=v\nj=w", {{1, "k", "v"}, {2, "j", "w"}}, {}},
        {"blanks around key and '=' are dropped, at the value's end kept", " \tkey \t= \tvalue \r\n",
         {{1, "key", "value "}}, {}},
        {"escaped blanks stay", "a\\ = \\ b\n", {{1, "a ", " b"}}, {}},
        {"the first '=' separates", "a=b=c\r\n", {{1, "a", "b=c"}}, {}},
        {"an escaped '=' separates too", "a\\=b=c\r\n", {{1, "a", "b=c"}}, {}},
        {"escaped colon and backslashes", "path=C\\:\\\\work\\\\src\r\n", {{1, "path", "C:\\work\\src"}}, {}},
        {"only \\n and \\r stand for other bytes", "e=a\\nb\\tc\\u0041\\\\\r\n", {{1, "e", "a\nbtcu0041\\"}}, {}},
        {"CR LF written as escapes, in either kind of line", "EOLSequence=\\r\\n\r\nx=\\r\\n\n",
         {{1, "EOLSequence", "\r\n"}, {2, "x", "\r\n"}}, {}},
        {"a lone backslash at the end is dropped", "e=x\\\r\nf=y\\", {{1, "e", "x"}, {2, "f", "y"}}, {}},
        {"a CR inside a value stays", "k=a\rb\r\n", {{1, "k", "a\rb"}}, {}},
        {"'#' first on a line makes a comment, '!' does not", "#x=1\r\n  \t#y=2\r\n!z=3\r\n", {{3, "!z", "3"}}, {}},
        {"an escaped '#' is text", "a=\\#1\r\n\\#b=2\r\n", {{1, "a", "#1"}, {2, "#b", "2"}}, {}},
        {"a key as often as it is written", "k=1\r\nk=2\r\n", {{1, "k", "1"}, {2, "k", "2"}}, {}},
        {"empty and blank lines are nothing, a line without '=' cannot be read",
         "\r\n \t\r\nno value\r\n=empty key\r\nk=\r\n\n  also no value  \n",
         {{4, "", "empty key"}, {5, "k", ""}}, {3, 7}},
    };
    for (const Case& c : cases) {
        Contents contents = parse(c.bytes);
        EXPECT_EQ(entriesOf(contents), c.entries) << c.what;
        EXPECT_EQ(contents.unreadableLines, c.unreadableLines) << c.what;
    }
    EXPECT_EQ(unreadableLineText("Z:\\inst\\p.properties", 7), "Z:\\inst\\p.properties:7: not a key=value line");
}

TEST(PropertiesFormat, ReadsALineLongerThanTheLimitAsSeveralLinesOfOneNumber) {
    // Each piece is at most 9,999 bytes: a key, '=' and 9,997 more.
    std::string longValue(maxLineLength - 2, 'a');
    Contents contents = parse("k=" + longValue + "b=c\r\n" + "j=" + longValue + "#x=1\r\n" + "i=" + longValue + "rest\n");
    // The rest of the second line begins with '#': a comment of its own.
    EXPECT_EQ(entriesOf(contents), (Entries{{1, "k", longValue}, {1, "b", "c"}, {2, "j", longValue}, {3, "i", longValue}}));
    EXPECT_EQ(contents.unreadableLines, std::vector<int>{3});
}

// Folders and programs as Windows shows them, or escaped as the format
// has them; both mean the same folder.
TEST(PropertiesFormat, ReadsAPathWithSingleOrEscapedBackslashes) {
    struct Case {
        const char* raw;
        const char* path;
    } cases[] = {
        {"C:\\work\\src", "C:\\work\\src"},
        {"C\\:\\\\work\\\\src", "C:\\work\\src"},
        {"C:\\\\work\\src", "C:\\work\\src"},
        {"C:\\new\\repo\\tools\\u1", "C:\\new\\repo\\tools\\u1"},  // no LF, CR, tab or 'u' escape in a path
        {"C:\\work\\", "C:\\work\\"},
        {"F\\:\\\\", "F:\\"},
        {"\\\\server\\share\\work", "\\\\server\\share\\work"},
        {"\\\\\\\\server\\\\share\\\\work", "\\\\server\\share\\work"},
        {"\\\\server\\\\share", "\\\\server\\share"},
        {"C\\:\\\\a\\=b\\#c\\!d\\ e", "C:\\a=b#c!d e"},
        {"C:\\Tools\\cmp.exe file1Name file2Name /x", "C:\\Tools\\cmp.exe file1Name file2Name /x"},
        {"", ""},
        {"\\", "\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(unescapePath(c.raw), c.path) << c.raw;
}

// What escapeText writes reads back as it was: as a key, as a text value and
// as a path value, blanks at either end and a network path included.
TEST(PropertiesFormat, EscapedTextsReadBackAsTheyWere) {
    for (std::string text : {"C:\\src\\tools", "\\\\server\\share\\x", " lead and trail ", "#!:\\", "a\\nb", "\\\\\\"}) {
        std::string escaped = escapeText(text);
        Contents contents = parse(escaped + "=" + escaped + "\r\n");
        ASSERT_EQ(contents.entries.size(), 1u) << text;
        EXPECT_EQ(contents.entries[0].key, text);
        EXPECT_EQ(unescapeText(contents.entries[0].rawValue), text);
        EXPECT_EQ(unescapePath(contents.entries[0].rawValue), text);
    }
    // In a value an '=' reads back too; in a key the first '=' ends it, escaped or not.
    EXPECT_EQ(unescapePath(parse("k=" + escapeText("a=b") + "\r\n").entries[0].rawValue), "a=b");
}
