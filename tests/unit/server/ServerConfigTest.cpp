#include "server/Model.h"
#include "server/ServerConfig.h"
#include "server/Store.h"
#include "tests/unit/server/StoreFixture.h"

#include <fstream>

#include <gtest/gtest.h>

using namespace server;
using namespace server::attribute;

// The settings file is read as the provider's properties files are
// (platform::properties): LF or CR LF lines, blanks around '=', escapes.
TEST(ZarnServerConfig, SettingsReplaceTheDefaultsTheyName) {
    auto config = ServerConfig::parse(
        "# a comment\n"
        "  # an indented one\n"
        "text.attributes = EXPANDKEYWORDS, COMPUTEDELTA\r\n"
        "binary.extensions = .dat, IMG\n"
        "comment.prefix.TXT = \"  -- \"\n"
        "\tcomment.prefix.bat =\t\\ REM \r\n",
        "test");
    EXPECT_EQ(config.attributesFor("a.cpp", "x"), EXPANDKEYWORDS) << "COMPUTEDELTA named: its inverted bit clear";
    EXPECT_EQ(config.attributesFor("a.img", "x"), CHECKLOCK | BINARYFILE | PROTECTWORKFILE | COMPUTEDELTA)
        << "binary.attributes keeps its default";
    EXPECT_EQ(config.attributesFor("a.DAT", "x"), config.attributesFor("a.img", "x"));
    EXPECT_EQ(config.attributesFor("a.png", "x"), EXPANDKEYWORDS) << "the list was replaced, not extended";
    EXPECT_EQ(config.commentPrefixFor("notes.txt"), "  -- ") << "quotes keep the blanks";
    EXPECT_EQ(config.commentPrefixFor("run.bat"), " REM ") << "so do an escape and the value's end";
    EXPECT_EQ(config.commentPrefixFor("main.cpp"), "// ");
    EXPECT_EQ(config.commentPrefixFor("Makefile"), "");

    auto defaults = ServerConfig::parse(ServerConfig::defaultText(), "defaults");
    EXPECT_EQ(defaults.attributesFor("a.c", "x"), ServerConfig().attributesFor("a.c", "x"));
}

TEST(ZarnServerConfig, MistakesNameTheirLine) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"text.attributes = CHECKLOCK, KEYWORDS\n", "f:1: unknown attribute KEYWORDS"},
        {"\n# fine\ncolour = blue\n", "f:3: unknown setting colour"},
        {"# fine\ntext.attributes\n", "f:2: not a key=value line"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ServerConfig::parse(text, "f");
            ADD_FAILURE() << text << " was accepted";
        } catch (const ConfigError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(ZarnServerConfig, StoreReadsTheSettingsFileOfItsFolder) {
    TempDir dir;
    Store::create(dir.path());
    std::ofstream(Store::settingsFile(dir.path()), std::ios::app) << "text.attributes = DELETEWORK\n";
    auto store = Store::open(dir.path());
    store->addUser("alice", hashPasswordDigest("d", 1));
    store->addProject("P", {});
    EXPECT_EQ(awaited::createArchive(*store, {"P", "Trunk", ""}, "alice", {"a.txt", "x", "", 0, {}}).summary.attributeBits,
              DELETEWORK | COMPUTEDELTA);

    std::ofstream(Store::settingsFile(dir.path()), std::ios::app) << "nonsense\n";
    EXPECT_THROW(Store::open(dir.path()), ConfigError) << "a broken settings file stops the store from opening";
}
