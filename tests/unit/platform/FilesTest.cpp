/*
 * Tests of the file functions that take Windows paths and work on the native file system. The
 * first test checks the path mapping alone, steered by environment variables. The others work in a
 * temporary folder known by two names: the Windows one goes to the functions under test, the
 * native one lets the standard library prepare and inspect the same files independently. Symbolic
 * links stand in for entries planted where a file or folder is to be made.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform::files;

TEST(WindowsPaths, MapOntoTheNativeFileSystemLikeWine) {
    setenv("ZARN_DRIVE_C", "/srv/c/", 1);
    // Cleared so that a value inherited from the environment cannot give drive D a folder.
    unsetenv("ZARN_DRIVE_D");
    setenv("ZARN_UNC_ROOT", "/srv/unc/", 1);
    // No value means the path has no native counterpart. The roots set above end in a slash, yet
    // the results have a single one: C:\work\main.cpp becomes /srv/c/work/main.cpp. A relative
    // path stays relative and only its separators change.
    struct Case {
        const char* windows;
        std::optional<std::string> native;
    } cases[] = {
        {"Z:\\tmp\\a.c", "/tmp/a.c"},
        {"z:\\tmp\\Sub Dir\\", "/tmp/Sub Dir/"},
        {"Z:", "/"},
        {"C:\\work\\main.cpp", "/srv/c/work/main.cpp"},
        {"D:\\work\\main.cpp", std::nullopt},
        {"zarnUserData\\x.dat", "zarnUserData/x.dat"},
        {"\\\\host\\share\\src\\a.c", "/srv/unc/host/share/src/a.c"},
        {"\\\\host\\share", "/srv/unc/host/share"},
        {"\\\\host\\", std::nullopt},  // a server alone is no folder
    };
    for (const Case& c : cases) EXPECT_EQ(nativePath(c.windows), c.native) << c.windows;
    unsetenv("ZARN_UNC_ROOT");
    // The same kind of path mapped a moment ago, so the variable is read again for each call and
    // not remembered.
    EXPECT_EQ(nativePath("\\\\host\\share\\a.c"), std::nullopt);
    EXPECT_EQ(windowsPath("/tmp/x/lib.so"), "Z:\\tmp\\x\\lib.so");
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests of one process use this same folder in turn, so each clears it before and after.
        native = fs::temp_directory_path() / ("zarn-files-" + std::to_string(::getpid()));
        fs::remove_all(native);
        fs::create_directories(native);
        // The backslash at the end lets tests append a name directly.
        folder = windowsPath(native.string()) + "\\";
    }
    void TearDown() override { fs::remove_all(native); }

    fs::path native;
    std::string folder;
};

TEST_F(TempFolder, StatusAppendAndReadOnly) {
    EXPECT_FALSE(status(folder + "a.txt"));
    // The first append makes the file, the second adds to it: 3 + 2 = 5 bytes.
    ASSERT_TRUE(appendToOwnFile(folder + "a.txt", "abc"));
    ASSERT_TRUE(appendToOwnFile(folder + "a.txt", "de"));
    auto info = status(folder + "a.txt");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 5);
    EXPECT_FALSE(info->isDirectory);
    // The time is in seconds since the epoch; five seconds of slack cover a slow run and the file
    // system's coarser clock.
    EXPECT_NEAR(static_cast<double>(info->modified), static_cast<double>(std::time(nullptr)), 5.0);

    // Compared with false outright, because the optional itself tests true for any file that
    // exists; a missing file gives no value.
    EXPECT_EQ(isReadOnly(folder + "a.txt"), false);
    ASSERT_TRUE(setReadOnly(folder + "a.txt", true));
    EXPECT_EQ(isReadOnly(folder + "a.txt"), true);
    ASSERT_TRUE(setReadOnly(folder + "a.txt", false));
    EXPECT_EQ(isReadOnly(folder + "a.txt"), false);
    EXPECT_EQ(isReadOnly(folder + "missing"), std::nullopt);
    EXPECT_FALSE(setReadOnly(folder + "missing", true));
}

// A folder opened for its files' queries answers as each file's own path
// does, also when it could not be opened (it did not exist yet).
TEST_F(TempFolder, AnOpenFolderAnswersForItsFilesAsTheirPaths) {
    const std::string sub = folder + "sub";
    // Opened before the folder is made, so this one has nothing to hold on to and must still
    // answer correctly later.
    Folder missing(sub);
    ASSERT_TRUE(createDirectory(sub));
    ASSERT_TRUE(createDirectory(sub + "\\inner"));
    ASSERT_TRUE(appendToOwnFile(sub + "\\a.txt", "abc"));
    fs::create_symlink("a.txt", native / "sub" / "link.txt");
    Folder opened(sub);
    for (const char* name : {"a.txt", "link.txt", "inner", "absent.txt"}) {
        const std::string path = sub + "\\" + name;
        // The answer by full path is the measure for both folder objects; nothing changes the
        // files in between.
        auto expected = status(path);
        for (const Folder* asked : {&opened, &missing}) {
            auto answer = asked->status(path);
            ASSERT_EQ(answer.has_value(), expected.has_value()) << name;
            // For absent.txt both answers are empty and there are no fields to compare.
            if (!answer) continue;
            EXPECT_EQ(answer->size, expected->size) << name;
            EXPECT_EQ(answer->modified, expected->modified) << name;
            EXPECT_EQ(answer->isDirectory, expected->isDirectory) << name;
        }
    }
    // A fixed size, in case both ways of asking were wrong alike.
    EXPECT_EQ(opened.status(sub + "\\a.txt")->size, 3);
}

TEST_F(TempFolder, DirectoriesRenameRemoveAndSearch) {
    EXPECT_TRUE(createDirectory(folder + "sub"));
    EXPECT_TRUE(createDirectory(folder + "sub"));  // already there
    EXPECT_TRUE(status(folder + "sub")->isDirectory);
    ASSERT_TRUE(appendToOwnFile(folder + "sub\\One.DAT", "1"));
    ASSERT_TRUE(appendToOwnFile(folder + "sub\\two.dat", "2"));
    ASSERT_TRUE(appendToOwnFile(folder + "sub\\three.txt", "3"));

    auto names = findFiles(folder + "sub\\*.dat");
    // The order in which a folder lists its entries is not fixed. The pattern ignores case, so
    // One.DAT is found too, and names come back without their folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One.DAT", "two.dat"}));
    // The question mark stands for one character: two.dat fits, three.txt does not.
    EXPECT_EQ(findFiles(folder + "sub\\t?o.*"), std::vector<std::string>{"two.dat"});

    EXPECT_TRUE(renameFile(folder + "sub\\two.dat", folder + "sub\\2.dat"));
    EXPECT_FALSE(status(folder + "sub\\two.dat"));
    EXPECT_TRUE(removeFile(folder + "sub\\2.dat"));
    EXPECT_FALSE(removeFile(folder + "sub\\2.dat"));
}

TEST_F(TempFolder, OutputFilesAreEmptiedAndInputFilesReadInBlocks) {
    {
        OutputFile file(folder + "w.bin");
        ASSERT_TRUE(file.isOpen());
        EXPECT_TRUE(file.write("abcdef", 6));
        EXPECT_TRUE(file.close());
        // A second close has nothing left to close and says so.
        EXPECT_FALSE(file.close());
    }
    {
        OutputFile again(folder + "w.bin");  // opening empties it
        // No close here: leaving the block ends the object, and the text must be in the file when
        // it is read below.
        EXPECT_TRUE(again.write("xy", 2));
    }
    InputFile input(folder + "w.bin");
    ASSERT_TRUE(input.isOpen());
    char buffer[8] = {};
    // The buffer holds 8 bytes but the file only 2, so the first read comes back short and the
    // next gives 0 for the end.
    EXPECT_EQ(input.read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "xy");
    EXPECT_EQ(input.read(buffer, sizeof buffer), 0u);

    EXPECT_FALSE(InputFile(folder + "missing").isOpen());
    // Opening a file for output does not make the folders above it.
    EXPECT_FALSE(OutputFile(folder + "no\\such\\folder.bin").isOpen());
}

// A share is where a network path begins: its folders can be made, the
// share itself (or its server) cannot.
TEST_F(TempFolder, NetworkSharesAreNeverCreated) {
    // Network paths now lead into the temporary folder: \\host\share is host/share below it.
    setenv("ZARN_UNC_ROOT", native.c_str(), 1);
    EXPECT_FALSE(createDirectory("\\\\host"));
    EXPECT_FALSE(createDirectory("\\\\host\\share"));
    // The refused calls must not leave even the server's folder behind.
    EXPECT_FALSE(fs::exists(native / "host"));
    fs::create_directories(native / "host" / "share");
    EXPECT_TRUE(createDirectory("\\\\host\\share"));  // it exists
    EXPECT_TRUE(createDirectory("\\\\host\\share\\src"));
    EXPECT_TRUE(fs::is_directory(native / "host" / "share" / "src"));
    unsetenv("ZARN_UNC_ROOT");
}

namespace {

// Looks at the entry itself and not through a link; the mask keeps the sticky bit, which the
// shared folder's check needs.
fs::perms permissionsOf(const fs::path& path) { return fs::symlink_status(path).permissions() & fs::perms::mask; }
std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

// A file made for this user where its name says, and that file alone written,
// protected and removed: not one planted in its place before or after.
TEST_F(TempFolder, OwnFilesAreMadeOnlyWhereTheirNamesSay) {
    fs::create_directories(native / "elsewhere");
    std::ofstream(native / "elsewhere" / "victim") << "victim";
    fs::create_symlink(native / "elsewhere" / "victim", native / "link.tmp");
    fs::create_directory_symlink(native / "elsewhere", native / "via");

    // A link in the file's place counts as an existing entry and is not followed; a link on the
    // way to the file makes the call fail.
    EXPECT_EQ(OwnFile(folder, "link.tmp").outcome(), OwnFile::Outcome::exists);
    EXPECT_EQ(OwnFile(folder, "via\\new.tmp").outcome(), OwnFile::Outcome::failed);
    // Still only the victim: nothing was made through the linked folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(native / "elsewhere"), {}), 1);
    EXPECT_EQ(contentOf(native / "elsewhere" / "victim"), "victim");

    OwnFile file(folder, "a.tmp");
    ASSERT_EQ(file.outcome(), OwnFile::Outcome::created);
    EXPECT_EQ(file.path(), folder + "a.tmp");
    // The name is taken even for a second object of the same process, while the first still has
    // the file open.
    EXPECT_EQ(OwnFile(folder, "a.tmp").outcome(), OwnFile::Outcome::exists);
    EXPECT_EQ(permissionsOf(native / "a.tmp"), fs::perms::owner_read | fs::perms::owner_write);
    fs::rename(native / "a.tmp", native / "moved.tmp");  // the handle still writes the file made
    EXPECT_TRUE(file.write("abc", 3));
    EXPECT_TRUE(file.setReadOnly(true));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(permissionsOf(native / "moved.tmp"), fs::perms::owner_read);
    // After the close, the object must recognise its file again by more than the name: with
    // another file at a.tmp, both calls refuse and leave that file's content alone.
    std::ofstream(native / "a.tmp") << "planted";
    EXPECT_FALSE(file.setReadOnly(false));
    EXPECT_FALSE(file.remove());
    EXPECT_EQ(contentOf(native / "a.tmp"), "planted");
    // The file made above takes its old name back, replacing the planted one, and the same calls
    // now succeed.
    fs::rename(native / "moved.tmp", native / "a.tmp");
    EXPECT_TRUE(file.setReadOnly(false));
    EXPECT_EQ(permissionsOf(native / "a.tmp"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(file.remove());
    EXPECT_FALSE(fs::exists(native / "a.tmp"));
}

TEST_F(TempFolder, SharedAndOwnFolders) {
    fs::create_directories(native / "elsewhere");
    // Rights that neither function would set, so any change made through the link shows below.
    fs::permissions(native / "elsewhere", fs::perms::owner_all | fs::perms::group_read);
    fs::create_directory_symlink(native / "elsewhere", native / "link");

    ASSERT_TRUE(createSharedFolder(folder, "shared"));
    // Everyone may add entries, but the sticky bit keeps users from removing or renaming each
    // other's.
    EXPECT_EQ(permissionsOf(native / "shared"), fs::perms::all | fs::perms::sticky_bit);
    ASSERT_TRUE(createOwnFolder(folder, "shared\\mine"));
    EXPECT_EQ(permissionsOf(native / "shared" / "mine"), fs::perms::owner_all);
    // Both calls must also accept a folder that is already there and put its rights right, not
    // only set them on a new one.
    fs::permissions(native / "shared", fs::perms::owner_all);  // as an older version left it
    fs::permissions(native / "shared" / "mine", fs::perms::all);
    EXPECT_TRUE(createSharedFolder(folder, "shared"));
    EXPECT_TRUE(createOwnFolder(folder, "shared\\mine"));
    EXPECT_EQ(permissionsOf(native / "shared"), fs::perms::all | fs::perms::sticky_bit);
    EXPECT_EQ(permissionsOf(native / "shared" / "mine"), fs::perms::owner_all);

    // A link is refused both as the folder itself and on the way to it, and its target keeps its
    // rights and stays empty.
    EXPECT_FALSE(createSharedFolder(folder, "link"));
    EXPECT_FALSE(createOwnFolder(folder, "link"));
    EXPECT_FALSE(createOwnFolder(folder, "link\\made"));
    EXPECT_EQ(permissionsOf(native / "elsewhere"), fs::perms::owner_all | fs::perms::group_read);
    EXPECT_TRUE(fs::is_empty(native / "elsewhere"));
    std::ofstream(native / "file") << "x";
    EXPECT_FALSE(createOwnFolder(folder, "file"));
}
