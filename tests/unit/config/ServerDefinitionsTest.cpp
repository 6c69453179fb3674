/*
 * Checks how server definitions are found by file name in the zarnProjectProperties folder and how
 * address and port are read from them. Each test writes its files into a fresh installation folder
 * and asks a ServerDefinitions object made for that folder.
 */
#include "provider/config/ServerDefinitions.h"

#include "tests/unit/config/LoggedFolder.h"

#include <algorithm>

namespace {

// The tests do not rely on the order in which a directory is listed. Sorting is by character code,
// so capitals come first and beta last.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ServerDefinitions, ListsTheFilesNamedAsDefinitionsAndNothingElse) {
    LoggedFolder installation;
    const TempFolder& folder = installation.folder;
    // A definition needs the prefix, the ending and a name between them, so
    // zarn.servername.properties does not count.
    for (const char* name : {"zarn.servername.Main.properties", "zarn.servername.beta.properties",
                             "zarn.servername.Alpha_2.properties", "zarn.servername.x.txt", "zarn.Main.properties",
                             "zarn.servername.properties"})
        folder.write(std::string("zarnProjectProperties/") + name, "ZARN_IDE_PORT=1\r\n");
    // A directory is left out even when its name fits, and so is a fitting file that lies beside
    // the definitions folder.
    folder.makeDirectory("zarnProjectProperties/zarn.servername.Old.properties");
    folder.write("zarn.servername.Outside.properties", "");

    ServerDefinitions definitions(folder.windows(), installation.log);
    EXPECT_EQ(sorted(definitions.listServerNames()), (std::vector<std::string>{"Alpha_2", "Main", "beta"}));
}

TEST(ServerDefinitions, ListIsEmptyWithoutTheDefinitionsFolder) {
    LoggedFolder installation;
    EXPECT_TRUE(ServerDefinitions(installation.folder.windows(), installation.log).listServerNames().empty());
    // A folder that exists but is empty gives the same result as a missing one.
    installation.folder.makeDirectory("zarnProjectProperties");
    EXPECT_TRUE(ServerDefinitions(installation.folder.windows(), installation.log).listServerNames().empty());
}

TEST(ServerDefinitions, ReadsAddressAndPortFromTheServersFileEachTime) {
    LoggedFolder installation;
    const TempFolder& folder = installation.folder;
    const std::string file = "zarnProjectProperties/zarn.servername.Main.properties";
    folder.write(file, "#ZARN_IDE_PORT=1\r\nZARN_SERVER_IP_ADDRESS=build.example.org\r\nZARN_IDE_PORT=9889\r\n");
    // One object serves all the rewrites below: each call reads the file again, so changed
    // settings hold without a restart.
    ServerDefinitions definitions(folder.windows(), installation.log);
    EXPECT_EQ(definitions.definitionFileName("Main"),
              folder.windows() + "zarnProjectProperties\\zarn.servername.Main.properties");
    EXPECT_EQ(definitions.getServerAddress("Main"), "build.example.org");
    EXPECT_EQ(definitions.getServerPort("Main"), 9889);

    // As a person writes it: LF lines, blanks around '='.
    folder.write(file, "ZARN_SERVER_IP_ADDRESS = 10.0.0.7\nZARN_IDE_PORT = 7000 (test)\n");
    EXPECT_EQ(definitions.getServerAddress("Main"), "10.0.0.7");
    // The number ends at the blank, so the remark after 7000 is ignored.
    EXPECT_EQ(definitions.getServerPort("Main"), 7000);

    folder.write(file, "ZARN_IDE_PORT=abc\r\nZARN_SERVER_IP_ADDRESS 10.0.0.8\r\n");
    EXPECT_EQ(definitions.getServerAddress("Main"), "");
    EXPECT_EQ(definitions.getServerPort("Main"), 0);
    EXPECT_EQ(installation.logLines().back(),
              definitions.definitionFileName("Main") + ":2: not a key=value line");

    // A server without a file gives the same empty address and port 0, without an exception.
    EXPECT_EQ(definitions.getServerAddress("Missing"), "");
    EXPECT_EQ(definitions.getServerPort("Missing"), 0);
}
