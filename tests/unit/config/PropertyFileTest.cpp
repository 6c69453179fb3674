/*
 * Checks how the lines of a property file become keys and values, what is logged about unreadable
 * lines, and how number texts are parsed. Tests that need the log or the disk use a LoggedFolder;
 * the others hand the text straight to the constructor.
 */
#include "provider/config/PropertyFile.h"

#include "tests/unit/config/LoggedFolder.h"

#include <climits>

// The lines themselves are read by platform::properties (its own tests);
// here: what the provider's reader makes of them.
TEST(PropertyFile, LogsEachLineItCannotReadWithTheFileAndLineNumber) {
    LoggedFolder installation;
    // Blank lines and comments count in the line numbers, and LF and CR LF may be mixed: the two
    // broken lines are 2 and 5.
    installation.folder.write("p.properties", "k=v\nbroken\n\n# fine\r\nalso broken\r\nj=w\r\n");
    const std::string name = installation.folder.windows() + "p.properties";
    PropertyFile file(name, installation.log);
    // Keys come back sorted, not in file order.
    EXPECT_EQ(file.keys(), (std::vector<std::string>{"j", "k"}));
    EXPECT_EQ(installation.logLines(),
              (std::vector<std::string>{name + ":2: not a key=value line", name + ":5: not a key=value line"}));
}

TEST(PropertyFile, GivesTheLastValueOfAKeyAsTextOrAsPath) {
    PropertyFile file("p.properties", "k=1\r\nk=2\r\nK=3\r\nempty=\r\npath=C:\\new\\x\\\\y\r\n");
    EXPECT_EQ(file.getProperty("k"), "2");
    EXPECT_EQ(file.getProperty("K"), "3");
    EXPECT_EQ(file.getProperty("empty"), "");
    // Only hasProperty tells an empty value from an absent key, since getProperty gives empty text
    // for both.
    EXPECT_TRUE(file.hasProperty("empty"));
    EXPECT_EQ(file.getProperty("absent"), "");
    EXPECT_FALSE(file.hasProperty("absent"));
    EXPECT_EQ(file.getProperty("path"), "C:\newx\\y");
    EXPECT_EQ(file.getPath("path"), "C:\\new\\x\\y");
    EXPECT_EQ(file.getPath("absent"), "");
}

TEST(PropertyFile, MissingFileOrDirectoryGivesNoEntriesAndNoLogLine) {
    LoggedFolder installation;
    installation.folder.makeDirectory("dir.properties");
    for (const char* name : {"missing.properties", "dir.properties", "no\\such\\folder\\p.properties"}) {
        PropertyFile file(installation.folder.windows() + name, installation.log);
        EXPECT_TRUE(file.keys().empty()) << name;
        EXPECT_EQ(file.getFileName(), installation.folder.windows() + name);
    }
    EXPECT_TRUE(installation.logLines().empty());
}

TEST(DecimalInteger, ReadsLikeTheRuntimesAtoi) {
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is no digit: 0x1F gives 0. Numbers out of range are held at INT_MAX or INT_MIN.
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
