/*
 * Checks the map from projects to local folders that is loaded from a user's locations file, and
 * the path lookups made on it. Loading keeps the entries of one server whose project the
 * ServerProjectMap knows; matchProject then turns a local path into project, view and remaining
 * path. locationKeyFor and addLocation go the other way and must write what loading reads back.
 * Many tests compare the log line by line, so its wording and order count as behaviour here.
 */
#include "provider/config/UserProjectLocationMap.h"

#include "platform/files.h"
#include "provider/TextException.h"
#include "provider/config/ServerProjectMap.h"
#include "provider/entry/IdeText.h"
#include "tests/unit/config/LoggedFolder.h"

#include <cstring>

using Entries = std::map<std::string, std::string>;

namespace {

// A user locations file and a log that records every line.
struct Locations : LoggedFolder {
    // Writes the text as joe's file and loads it at once. A second call on the same object
    // overwrites the file of the first.
    UserProjectLocationMap load(const std::string& fileText, const std::string& serverName,
                                const ServerProjectMap& projects) {
        folder.write("zarnUserData/zarn.userlocations.joe.properties", fileText);
        return UserProjectLocationMap(folder.windows() + "zarnUserData\\zarn.userlocations.joe.properties",
                                      serverName, projects, log);
    }
};

// Callers often pass the result as a temporary, which is gone when the statement ends; a location
// map used later cannot lean on it.
std::unique_ptr<ServerProjectMap> projectsNamed(std::initializer_list<const char*> names) {
    auto projects = std::make_unique<ServerProjectMap>();
    for (const char* name : names) projects->addProject(name, {{"ZARN_PROJECT_DESCRIPTION", name}});
    return projects;
}

}  // namespace

TEST(ServerProjectMap, KnowsExactlyTheProjectNamesAdded) {
    auto projects = projectsNamed({"Web", "Tools"});
    // Adding a name twice leaves one entry, and the names come back sorted.
    projects->addProject("Tools", {});
    EXPECT_EQ(projects->projectNames(), (std::vector<std::string>{"Tools", "Web"}));
    EXPECT_TRUE(projects->isKnownProject("Tools"));
    EXPECT_TRUE(projects->isKnownProject("Web"));
    EXPECT_FALSE(projects->isKnownProject("tools"));
    EXPECT_FALSE(projects->isKnownProject("Tool"));
    EXPECT_FALSE(projects->isKnownProject(""));
}

TEST(UserProjectLocationMap, KeepsTheEntriesOfTheLoginsServerAndListedProjects) {
    // A key is the server name, one character of any kind, the project with an optional view, and
    // the marker at the end. That is why Main-Web is kept for Main, while Mainframe_Web leaves
    // rame_Web, whose project rame is not listed. Server names are compared with their letter
    // case, and the doubled backslashes and escaped colons read back as a plain Windows path.
    const std::string file =
        "Main_Tools__ZARN_WORKFILELOCATION=C\\:\\\\src\\\\tools\r\n"
        "Main_Tools_Release2__ZARN_WORKFILELOCATION=C\\:\\\\src\\\\tools2\r\n"
        "Main-Web__ZARN_WORKFILELOCATION=D\\:\\\\web\r\n"
        "Main_Unlisted__ZARN_WORKFILELOCATION=C\\:\\\\u\r\n"
        "Main_Tools=C\\:\\\\no marker\r\n"
        "__ZARN_WORKFILELOCATION=C\\:\\\\marker first\r\n"
        "Main__ZARN_WORKFILELOCATION=C\\:\\\\server alone\r\n"
        "main_Tools__ZARN_WORKFILELOCATION=C\\:\\\\other case\r\n"
        "Other_Tools__ZARN_WORKFILELOCATION=E\\:\\\\other\r\n"
        "Mainframe_Web__ZARN_WORKFILELOCATION=F\\:\\\\mainframe\r\n";
    const auto projects = projectsNamed({"Tools", "Web", "Tools_Release2"});
    struct Case {
        const char* server;
        Entries entries;
    } cases[] = {
        {"Main", {{"Tools", "C:\\src\\tools"}, {"Tools_Release2", "C:\\src\\tools2"}, {"Web", "D:\\web"}}},
        // 'Main_Tools' does not begin with 'Mainframe'.
        {"Mainframe", {{"Web", "F:\\mainframe"}}},
        // 'Mai' and the 'n' after it leave '_Tools', whose project name is empty.
        {"Mai", {}},
        {"Other", {{"Tools", "E:\\other"}}},
        {"Unknown", {}},
    };
    for (const Case& c : cases) {
        // All temporary folders of one test share the same path, so each round's folder must be
        // gone before the next is made; the loop's scope sees to that.
        Locations locations;
        EXPECT_EQ(locations.load(file, c.server, *projects).entries(), c.entries) << c.server;
    }
}

// As a person writes the file: LF lines, blanks around '=', single
// backslashes; a network folder too.
TEST(UserProjectLocationMap, ReadsFoldersAsWindowsShowsThem) {
    Locations locations;
    // Values are read as paths, so \n and \t in C:\new\tools stay a backslash and a letter, and
    // the network folder keeps both leading backslashes.
    auto map = locations.load("Main_Tools__ZARN_WORKFILELOCATION = C:\\new\\tools\n"
                              "Main_Web__ZARN_WORKFILELOCATION=\\\\server\\share\\web\n",
                              "Main", *projectsNamed({"Tools", "Web"}));
    EXPECT_EQ(map.entries(), (Entries{{"Tools", "C:\\new\\tools"}, {"Web", "\\\\server\\share\\web"}}));
}

TEST(UserProjectLocationMap, LogsEveryEntryAndWhatItKeeps) {
    Locations locations;
    locations.load("Main_Tools__ZARN_WORKFILELOCATION=C\\:\\\\src\\\\tools\r\nMain_x=1\r\nMain_Web__ZARN_WORKFILELOCATION=W\r\n",
                   "Main", *projectsNamed({"Tools"}));
    // Entries are handled in key order, so Main_x comes last although it is second in the file.
    // What is logged shows how far each one got: without the marker only the key and value, with
    // an unlisted project its name too, and a third line only for an entry that is kept.
    EXPECT_EQ(locations.logLines(),
              (std::vector<std::string>{
                  "UserProjectLocationMap::loadMap Current key value at 'Main_Tools__ZARN_WORKFILELOCATION': 'C:\\src\\tools'",
                  "\tProject Name: 'Tools'",
                  "\tkey 'Tools' value 'C:\\src\\tools'",
                  "UserProjectLocationMap::loadMap Current key value at 'Main_Web__ZARN_WORKFILELOCATION': 'W'",
                  "\tProject Name: 'Web'",
                  "UserProjectLocationMap::loadMap Current key value at 'Main_x': '1'",
              }));
}

TEST(UserProjectLocationMap, MissingFileGivesAnEmptyMap) {
    Locations locations;
    UserProjectLocationMap map(locations.folder.windows() + "zarnUserData\\zarn.userlocations.nobody.properties", "Main",
                               *projectsNamed({"Tools"}), locations.log);
    EXPECT_TRUE(map.entries().empty());
}

TEST(ExtractProjectAndViewName, SplitsAtTheFirstUnderscoreAfterTheFirstCharacter) {
    // Without an underscore to split at, the view is Trunk. A key that begins with an underscore
    // stays whole, even __x, and Alpha_ gives an empty view rather than Trunk. Later underscores
    // belong to the view.
    struct Case {
        const char* key;
        const char* project;
        const char* view;
    } cases[] = {
        {"Alpha_Beta_Gamma", "Alpha", "Beta_Gamma"}, {"_Alpha", "_Alpha", "Trunk"}, {"Alpha", "Alpha", "Trunk"},
        {"Alpha_", "Alpha", ""},                     {"", "", "Trunk"},             {"__x", "__x", "Trunk"},
    };
    Locations locations;
    for (const Case& c : cases) {
        ProjectAndView names = UserProjectLocationMap::extractProjectAndViewName(c.key, locations.log);
        EXPECT_EQ(names.projectName, c.project) << c.key;
        EXPECT_EQ(names.viewName, c.view) << c.key;
    }
    // Nothing was loaded in this test, so the first log line comes from the first case.
    EXPECT_EQ(locations.logLines().front(), "\textractProjectAndViewName: Alpha_Beta_Gamma, project: Alpha, view: Beta_Gamma");
}

class MatchProject : public ::testing::Test {
protected:
    // The entries cover nested folders, a view that contains an underscore, a drive root, a folder
    // with a trailing backslash and a letter outside ASCII.
    MatchProject()
        : map(locations.load("Main_A__ZARN_WORKFILELOCATION=C\\:\\\\work\\\\a\r\n"
                             "Main_B_Release__ZARN_WORKFILELOCATION=C\\:\\\\work\\\\a\\\\b\r\n"
                             "Main_Alpha_Beta_Gamma__ZARN_WORKFILELOCATION=D\\:\\\\Greek\r\n"
                             "Main_Root__ZARN_WORKFILELOCATION=F\\:\\\\\r\n"
                             "Main_Slash__ZARN_WORKFILELOCATION=G\\:\\\\slash\\\\\r\n"
                             "Main_Umlaut__ZARN_WORKFILELOCATION=H\\:\\\\\xC4rger\r\n",
                             "Main", *projectsNamed({"A", "B", "Alpha", "Root", "Slash", "Umlaut"}))) {}

    // Must stay declared before the map: members are built in this order, and the map's
    // initializer calls load on this one.
    Locations locations;
    UserProjectLocationMap map;
};

TEST_F(MatchProject, TakesTheLongestLocationThatEndsAtAFolderBoundary) {
    // C:\work\a\b\c lies below both C:\work\a and C:\work\a\b; the longer one wins and leaves c.
    // For C:\work\a\bc the longer location would end inside a name, so the shorter one matches and
    // leaves bc. Letter case is ignored in the comparison, but the remaining path is returned as
    // it was given.
    struct Case {
        const char* path;
        const char* project;
        const char* view;
        const char* appendedPath;
    } cases[] = {
        {"C:\\work\\a\\b\\c", "B", "Release", "c"},
        {"C:\\work\\a\\x\\y", "A", "Trunk", "x\\y"},
        {"C:\\work\\a", "A", "Trunk", ""},
        {"c:\\WORK\\A", "A", "Trunk", ""},
        {"C:\\Work\\A\\B", "B", "Release", ""},
        {"C:\\work\\a\\", "A", "Trunk", ""},
        {"C:\\work\\a\\bc", "A", "Trunk", "bc"},
        {"d:\\greek\\src", "Alpha", "Beta_Gamma", "src"},
        {"F:\\tools\\bin", "Root", "Trunk", "tools\\bin"},  // a drive root
        {"G:\\slash\\x", "Slash", "Trunk", "x"},              // a folder written with a trailing backslash
        {"G:\\slash", "Slash", "Trunk", ""},
        {"h:\\\xE4RGER\\src", "Umlaut", "Trunk", "src"},  // code page 1252 letters fold too
    };
    for (const Case& c : cases) {
        std::string project, view, appendedPath;
        // The three texts are filled in by the call, so a failed match stops the test before they
        // are compared.
        ASSERT_TRUE(map.matchProject(c.path, project, view, appendedPath, locations.log)) << c.path;
        EXPECT_EQ(project, c.project) << c.path;
        EXPECT_EQ(view, c.view) << c.path;
        EXPECT_EQ(appendedPath, c.appendedPath) << c.path;
    }
}

TEST_F(MatchProject, AFolderThatOnlySharesAPrefixMatchesNothingAndLeavesTheResults) {
    // C:\work\ab shares its beginning with C:\work\a but not a folder boundary, and C:\work lies
    // above every location.
    for (const char* path : {"C:\\work\\ab\\x", "C:\\work\\ab", "C:\\work", "C:\\work\\", "E:\\work\\a", "", "D:\\Greek2", "G:\\slashed"}) {
        // The preset values show that a failed match leaves the caller's variables alone.
        std::string project = "p", view = "v", appendedPath = "x";
        EXPECT_FALSE(map.matchProject(path, project, view, appendedPath, locations.log)) << path;
        EXPECT_EQ(project + view + appendedPath, "pvx") << path;
    }
}

// Each location that becomes the best match so far is split (and logged) as
// it is found: here A first, then the longer B_Release.
TEST_F(MatchProject, LogsEveryNewBestMatchAndTheOutcome) {
    // Loading in the fixture has already written lines; the count marks where the lines of the two
    // lookups begin.
    std::size_t loadLines = locations.logLines().size();
    std::string project = "p", view = "v", appendedPath = "x";
    map.matchProject("C:\\work\\ab\\x", project, view, appendedPath, locations.log);
    map.matchProject("C:\\work\\a\\b\\c", project, view, appendedPath, locations.log);
    std::vector<std::string> lines = locations.logLines();
    // The first lookup finds no candidate, so nothing is split and its outcome line shows the
    // caller's untouched values.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(loadLines), lines.end()),
              (std::vector<std::string>{
                  "\tmatch found: false, project: p, view: v, appendedPath: x",
                  "\textractProjectAndViewName: A, project: A, view: Trunk",
                  "\textractProjectAndViewName: B_Release, project: B, view: Release",
                  "\tmatch found: true, project: B, view: Release, appendedPath: c",
              }));
}

// What reaches the IDE: at most bound - 1 characters and always a terminator.
TEST(BoundedCopy, LeavesATerminatedTextWithinTheBound) {
    for (std::size_t bound : {260u, 300u}) {
        // The lengths lie just below, at and above the limit. With a bound of 260, a text of 259
        // characters still fits whole, and one of 260 loses its last character to the terminator.
        for (std::size_t length : {bound - 2, bound - 1, bound, bound + 40}) {
            // The eight extra characters are a guard: they must still be '#' after the copy, or it
            // wrote past the bound.
            std::vector<char> buffer(bound + 8, '#');
            copyToIdeBuffer(buffer.data(), std::string(length, 'p'), bound);
            std::size_t copied = std::min(length, bound - 1);
            EXPECT_EQ(std::strlen(buffer.data()), copied) << bound << " " << length;
            EXPECT_EQ(std::string(buffer.begin() + static_cast<long>(bound), buffer.end()), std::string(8, '#'));
        }
    }
}

TEST(UserProjectLocationMap, LocationKeysAreThoseTheFileGivesBackAsTheSameProjectAndView) {
    // A location key is given only if reading it back yields the same project and view. Trunk is
    // left out of the key because a key without a view reads as Trunk. An underscore is fine in a
    // view, since the split is at the first one, but not in a project. Empty names, control
    // characters, '=' and the marker text itself have no key.
    struct Case {
        const char* project;
        const char* view;
        std::optional<std::string> key;
    } cases[] = {
        {"Tools", "Trunk", "Tools"},
        {"Tools", "Release 2", "Tools_Release 2"},
        {"Tools", "Rel_2", "Tools_Rel_2"},
        {"My_Lib", "Trunk", std::nullopt},  // would read back as the project My
        {"", "Trunk", std::nullopt},
        {"Tools", "", std::nullopt},
        {"Tools", "a__ZARN_WORKFILELOCATION", std::nullopt},
        {"Tools", "line\nend", std::nullopt},
        {"Tab\tbed", "Trunk", std::nullopt},
        {"a=b", "Trunk", std::nullopt},  // the first '=' ends the key, escaped or not
        {"Tools", "x=y", std::nullopt},
    };
    Locations locations;
    for (const Case& c : cases) {
        auto key = UserProjectLocationMap::locationKeyFor(c.project, c.view);
        EXPECT_EQ(key, c.key) << c.project << " / " << c.view;
        // Where no key is expected there is nothing to read back; every other key must split into
        // the names it was made from.
        if (!key) continue;
        ProjectAndView names = UserProjectLocationMap::extractProjectAndViewName(*key, locations.log);
        EXPECT_EQ(names.projectName, c.project);
        EXPECT_EQ(names.viewName, c.view);
    }
}

// Every line of the file stays as it was, comments, escapes, LF lines and a
// last line without its line end included; each binding is one line more.
TEST(UserProjectLocationMap, AnAddedLocationIsALineMoreThatReadsBackToTheSameFolder) {
    // The text mixes line ends, blanks around '=' and escapes, and its last line has no end, so a
    // rewrite that normalised anything would show.
    const std::string original =
        "# joe's folders\r\n"
        "Main_Tools__ZARN_WORKFILELOCATION=C\\:\\\\src\\\\tools\r\n"
        "Other_Web__ZARN_WORKFILELOCATION = D:\\web\n"
        "  odd\\=key=a\\\\b";
    Locations locations;
    const auto projects = projectsNamed({"Tools", "Web", "Docs"});
    auto map = locations.load(original, "Main", *projects);
    map.addLocation("Web", "C:\\work\\web site #1=a!", locations.log);
    // Blank, colon, backslash, '#', '=' and '!' are each written with a backslash before them.
    const std::string web = "Main_Web__ZARN_WORKFILELOCATION=C\\:\\\\work\\\\web\\ site\\ \\#1\\=a\\!\r\n";
    // The missing line end is supplied first, or the new entry would be glued to the last line.
    EXPECT_EQ(locations.folder.read("zarnUserData/zarn.userlocations.joe.properties"), original + "\r\n" + web);

    map.addLocation("Docs_Release 2", "\\\\server\\share\\docs", locations.log);
    // The blank in the view is escaped in the key as well, though the entry in memory is plain
    // Docs_Release 2.
    const std::string docs = "Main_Docs_Release\\ 2__ZARN_WORKFILELOCATION=\\\\\\\\server\\\\share\\\\docs\r\n";
    EXPECT_EQ(locations.folder.read("zarnUserData/zarn.userlocations.joe.properties"), original + "\r\n" + web + docs);
    // The .old file holds the state before the latest addition, so the first new line is already
    // in it.
    EXPECT_EQ(locations.folder.read("zarnUserData/zarn.userlocations.joe.properties.old"), original + "\r\n" + web);

    const Entries expected{{"Tools", "C:\\src\\tools"},
                           {"Web", "C:\\work\\web site #1=a!"},
                           {"Docs_Release 2", "\\\\server\\share\\docs"}};
    // addLocation changes the map in memory as well as the file, so the lookup below works without
    // loading again.
    EXPECT_EQ(map.entries(), expected);
    std::string project, view, appended;
    EXPECT_TRUE(map.matchProject("C:\\WORK\\web site #1=A!\\css", project, view, appended, locations.log));
    EXPECT_EQ(project + "|" + view + "|" + appended, "Web|Trunk|css");
    // Read again, as the next login does.
    UserProjectLocationMap reread(locations.folder.windows() + "zarnUserData\\zarn.userlocations.joe.properties",
                                  "Main", *projects, locations.log);
    // The file read from scratch must give the same entries as the map that was extended in
    // memory.
    EXPECT_EQ(reread.entries(), expected);
}

TEST(UserProjectLocationMap, TheFirstLocationMakesTheFileAndAFolderTheFileCannotHoldChangesNothing) {
    Locations locations;
    const std::string fileName = locations.folder.windows() + "zarnUserData\\zarn.userlocations.joe.properties";
    // The file does not exist yet, so the map starts empty and addLocation has to create the file.
    UserProjectLocationMap map(fileName, "Main", *projectsNamed({"Tools"}), locations.log);
    // A line break inside the folder name does not fit an entry of one line. The refusal has to
    // come before any change, so neither a file nor an entry may be left behind.
    EXPECT_THROW(map.addLocation("Tools", "C:\\line\r\nend", locations.log), TextException);
    EXPECT_FALSE(platform::files::status(fileName));
    EXPECT_TRUE(map.entries().empty());

    map.addLocation("Tools", "C:\\src", locations.log);
    EXPECT_EQ(locations.folder.read("zarnUserData/zarn.userlocations.joe.properties"),
              "Main_Tools__ZARN_WORKFILELOCATION=C\\:\\\\src\r\n");
    // No file came before the first addition, so there is no earlier state to keep as .old.
    EXPECT_FALSE(platform::files::status(fileName + ".old"));
    EXPECT_EQ(map.entries(), (Entries{{"Tools", "C:\\src"}}));
}
