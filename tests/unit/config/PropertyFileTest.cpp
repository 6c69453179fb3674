#include "provider/config/PropertyFile.h"

#include "tests/unit/config/TempFolder.h"

#include <climits>
#include <map>

using Entries = std::map<std::string, std::string>;

TEST(PropertyFile, ReadsLinesAsTheFileWritesThem) {
    struct Case {
        const char* what;
        std::string bytes;
        Entries entries;
    } cases[] = {
        {"CR LF ends are cut", "k=v\r\nj=w\r\n", {{"k", "v"}, {"j", "w"}}},
        {"an LF-only end stays in the value", "k=v\nj=w", {{"k", "v\n"}, {"j", "w"}}},
        {"blanks belong to key and value", "key = value\r\n", {{"key ", " value"}}},
        {"the first '=' separates", "a=b=c\r\n", {{"a", "b=c"}}},
        {"escaped colon and backslashes", "path=C\\:\\\\work\\\\src\r\n", {{"path", "C:\\work\\src"}}},
        {"an escaped '=' still separates", "a\\=b=c\r\n", {{"a", "b=c"}}},
        {"only \\n and \\r are special", "e=a\\nb\\tc\\u0041\\\\\r\n", {{"e", "a\nbtcu0041\\"}}},
        {"a trailing lone backslash is dropped", "e=x\\", {{"e", "x"}}},
        {"an escaped CR cuts the value too", "e=x\\ry", {{"e", "x"}}},
        {"the value ends at its last CR", "k=a\rb\r\n", {{"k", "a\rb"}}},
        {"'#' in the first column only", "#x=1\r\n  #x=1\r\n!y=2\r\n", {{"  #x", "1"}, {"!y", "2"}}},
        {"later keys replace earlier ones", "k=1\r\nk=2\r\n", {{"k", "2"}}},
        {"lines without '=' are ignored", "\r\nno value\r\n=empty key\r\nk=\r\n", {{"", "empty key"}, {"k", ""}}},
        {"keys are case-sensitive", "K=1\r\nk=2\r\n", {{"K", "1"}, {"k", "2"}}},
        {"an escaped '#' is no comment after the first column", "a=\\#1\r\n\\#b=2\r\n", {{"a", "#1"}, {"#b", "2"}}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write("p.properties", c.bytes);
        PropertyFile file(folder.windows() + "p.properties");
        EXPECT_EQ(file.entries(), c.entries) << c.what;
    }
}

TEST(PropertyFile, SplitsALineLongerThanTheBufferIntoSeveralLines) {
    TempFolder folder;
    // Each read takes at most 9,999 bytes: a key, '=' and 9,997 more.
    std::string longValue(PropertyFile::maxLineLength - 2, 'a');
    folder.write("p.properties", "k=" + longValue + "b=c\r\n" + "j=" + longValue + "#x=1\r\n");
    PropertyFile file(folder.windows() + "p.properties");
    // The rest of the second line begins with '#': a comment of its own.
    EXPECT_EQ(file.entries(), (Entries{{"k", longValue}, {"b", "c"}, {"j", longValue}}));
}

TEST(PropertyFile, MissingFileOrDirectoryGivesNoEntries) {
    TempFolder folder;
    folder.makeDirectory("dir.properties");
    for (const char* name : {"missing.properties", "dir.properties", "no\\such\\folder\\p.properties"}) {
        PropertyFile file(folder.windows() + name);
        EXPECT_TRUE(file.entries().empty()) << name;
        EXPECT_EQ(file.getProperty("k"), "") << name;
        EXPECT_EQ(file.getFileName(), folder.windows() + name);
    }
}

TEST(PropertyFile, GetPropertyGivesEmptyTextForAbsentKeys) {
    TempFolder folder;
    folder.write("p.properties", "k=v\r\nempty=\r\n");
    PropertyFile file(folder.windows() + "p.properties");
    EXPECT_EQ(file.getProperty("k"), "v");
    EXPECT_EQ(file.getProperty("K"), "");
    EXPECT_EQ(file.getProperty("empty"), "");
    EXPECT_EQ(file.getProperty("absent"), "");
}

TEST(DecimalInteger, ReadsLikeTheRuntimesAtoi) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {
        {"8765", 8765},     {"abc", 0},          {"", 0},           {"  \t42xyz", 42},
        {"+7", 7},          {"-3", -3},          {"- 3", 0},        {"8080\n", 8080},
        {"12 34", 12},      {"0x1F", 0},         {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"99999999999999999999", INT_MAX},       {"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDecimalInteger(c.text), c.number) << '"' << c.text << '"';
}
